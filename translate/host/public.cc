// The host of the build's setting TOLMARO_SERVICE_HOST.
#include "translate/service_host.h"

namespace tolmaro {

Text ServiceHost() {
  return TOLMARO_SERVICE_HOST;
}

}  // namespace tolmaro
