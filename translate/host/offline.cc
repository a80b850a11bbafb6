// The stand-in service on loopback, at the build's TOLMARO_STANDIN_PORT.
#include "translate/service_host.h"

namespace tolmaro {

Text ServiceHost() {
  return "127.0.0.1:" TOLMARO_STANDIN_PORT;
}

}  // namespace tolmaro
