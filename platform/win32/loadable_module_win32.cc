// Loadable modules on Windows: LoadLibraryExA by full path, GetProcAddress.
#include <windows.h>

#include "platform/loadable_module.h"

namespace tolmaro::platform {

void* LoadModuleSymbol(const Text& full_path, const char* symbol) {
  // A full path only ("C:\..." or "\\server\..."): a bare name would be searched for, the
  // current directory among the places.
  const bool drive = full_path.size() > 2 && full_path[1] == ':' && full_path[2] == '\\';
  const bool share = full_path.rfind("\\\\", 0) == 0;
  if (!drive && !share) return nullptr;
  // The module's own dependencies are looked for in its folder and the system's folders.
  const HMODULE module =
      ::LoadLibraryExA(full_path.c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (module == nullptr) return nullptr;
  void* const address = reinterpret_cast<void*>(::GetProcAddress(module, symbol));
  if (address == nullptr) ::FreeLibrary(module);
  return address;
}

}  // namespace tolmaro::platform
