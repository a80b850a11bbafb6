// The host of the build's setting TOLMARO_SERVICE_HOST.
#include "translate/service_host.h"

#include "translate/translate.h"

namespace tolmaro {

Text ServiceHost() {
  return TOLMARO_SERVICE_HOST;
}

// The public service is nothing the program starts.
std::unique_ptr<ServiceGate> StartServiceHost() {
  return nullptr;
}

}  // namespace tolmaro
