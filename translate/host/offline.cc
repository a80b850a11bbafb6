// The local translation service on loopback, at the build's TOLMARO_LOCAL_SERVICE_PORT.
#include "translate/service_host.h"

namespace tolmaro {

Text ServiceHost() {
  return "127.0.0.1:" TOLMARO_LOCAL_SERVICE_PORT;
}

}  // namespace tolmaro
