/*
 * Gives a code address as its offset from the start of the module that contains it, or unchanged
 * when no module contains it.
 */
#include <windows.h>

#include "platform/code_address.h"

namespace tolmaro::platform {

std::uintptr_t CodeOffset(std::uintptr_t code_address) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(code_address), &module) ||
      module == nullptr) {
    return code_address;
  }
  // The module handle is the module's load address, so 0x401234 in a module loaded at 0x400000
  // gives 0x1234.
  return code_address - reinterpret_cast<std::uintptr_t>(module);
}

}  // namespace tolmaro::platform
