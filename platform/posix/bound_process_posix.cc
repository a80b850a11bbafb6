// On Linux the offline program starts no service: the user's service manager or run.sh does.
#include "platform/bound_process.h"

namespace tolmaro::platform {

BoundProcessStarter* SystemBoundProcessStarter() {
  return nullptr;
}

}  // namespace tolmaro::platform
