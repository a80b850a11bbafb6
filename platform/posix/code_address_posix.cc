#include <dlfcn.h>

#include "platform/code_address.h"

namespace tolmaro::platform {

std::uintptr_t CodeOffset(std::uintptr_t code_address) {
  Dl_info info{};
  // dladdr takes an object pointer; code and data share one address space here.
  if (::dladdr(reinterpret_cast<const void*>(code_address), &info) == 0 ||
      info.dli_fbase == nullptr) {
    return code_address;
  }
  return code_address - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

}  // namespace tolmaro::platform
