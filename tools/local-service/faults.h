#pragma once
// The service's test switches (--status, --delay-ms, --close-early, --fault-on, --set-cookie): a
// layer around the service's handler that the program puts in only when a switch asks for it,
// so that the production server and service know nothing of them.
#include <memory>
#include <string>

#include "tools/local-service/local_service.h"

namespace tolmaro::localservice {

enum class FaultTarget { kBoth, kTranslate, kSpeech };

struct FaultOptions {
  int status = 0;                             // 0: answer normally; else answer with this status
  int delay_ms = 0;                           // wait this long before answering
  bool close_early = false;                   // read the request, then close without answering
  FaultTarget fault_on = FaultTarget::kBoth;  // which endpoint the three faults above hit
  std::string set_cookie;  // a Set-Cookie header on every translation answer, when set

  bool Any() const { return status != 0 || delay_ms > 0 || close_early || !set_cookie.empty(); }
};

// The layer for Options::layer. Throws std::invalid_argument for a Set-Cookie value with a line
// break.
HandlerLayer FaultLayer(FaultOptions faults);

}  // namespace tolmaro::localservice
