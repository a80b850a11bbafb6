#include "platform/module.h"

namespace tolmaro::platform {

// The ANSI calls give paths in the code page already.
Text PathText(const Text& system_path) {
  return system_path;
}

}  // namespace tolmaro::platform
