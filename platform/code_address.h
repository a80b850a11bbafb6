#pragma once
// Where a piece of code lies inside the module that holds it, for reports that must point at
// failing code without exposing where the system happened to load the module.
#include <cstdint>

namespace tolmaro::platform {

// The offset of `code_address` from the load base of the module (executable or library) that
// holds it; the address itself when no module holds it.
std::uintptr_t CodeOffset(std::uintptr_t code_address);

}  // namespace tolmaro::platform
