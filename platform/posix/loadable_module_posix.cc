#include <dlfcn.h>

#include "platform/loadable_module.h"

namespace tolmaro::platform {

void* LoadModuleSymbol(const Text& full_path, const char* symbol) {
  // dlopen searches the library path for a name without a slash; only absolute paths go in.
  if (full_path.empty() || full_path.front() != '/') return nullptr;
  void* const module = ::dlopen(full_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return nullptr;
  void* const address = ::dlsym(module, symbol);
  if (address == nullptr) ::dlclose(module);
  // Otherwise the module stays: it is never closed.
  return address;
}

}  // namespace tolmaro::platform
