#pragma once
// Loadable modules (shared libraries) opened by full path.
#include "platform/text.h"

namespace tolmaro::platform {

// Loads the module at `full_path` and returns the address of its exported `symbol`; nullptr
// when the path is not a full one, the module cannot be loaded or lacks the symbol. Nothing
// is searched (no current directory, no library path). A module that gave a symbol stays
// loaded until the process ends (code of it may still run from exit handlers).
void* LoadModuleSymbol(const Text& full_path, const char* symbol);

}  // namespace tolmaro::platform
