// The test switches as a layer around the service's handler.
#include "tools/local-service/faults.h"

#include <stdexcept>
#include <thread>

namespace tolmaro::localservice {
namespace {

// Wraps an inner handler: a request whose path matches `fault_on` gets the configured delay, then
// an early close or a fixed status in place of the inner handler's reply.
class Faults final : public RequestHandler {
 public:
  Faults(FaultOptions faults, std::shared_ptr<RequestHandler> inner)
      : faults_(std::move(faults)), inner_(std::move(inner)) {}

  Reply Handle(const Request& request) override {
    const bool is_translate = request.path == "/translate_a/t";
    // kBoth faults every path, including ones that are neither translate nor speech.
    const bool faulted =
        faults_.fault_on == FaultTarget::kBoth ||
        (faults_.fault_on == FaultTarget::kTranslate && is_translate) ||
        (faults_.fault_on == FaultTarget::kSpeech && request.path == "/translate_tts");
    if (faulted && faults_.delay_ms > 0) {
      // Small steps, so that a server that stops is not held up for long.
      const auto until =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(faults_.delay_ms);
      // With delay_ms 25 this takes about three 10 ms sleeps; a null `stopping` leaves only the
      // deadline to end it.
      while (std::chrono::steady_clock::now() < until &&
             !(request.stopping != nullptr && request.stopping->load())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    Reply reply;
    // An early close wins over a status; either way the inner handler is never called.
    if (faulted && faults_.close_early) {
      reply.close_without_answer = true;
      return reply;
    }
    if (faulted && faults_.status != 0) {
      reply.status = faults_.status;
      // A 204 reply carries no body; status 503 gives the body "status 503\n".
      if (faults_.status != 204) {
        reply.content_type = "text/plain";
        reply.body = "status " + std::to_string(faults_.status) + "\n";
      }
      return reply;
    }
    reply = inner_->Handle(request);
    // The cookie goes only on successful translate replies, after any delay.
    if (is_translate && reply.status == 200 && !faults_.set_cookie.empty()) {
      reply.extra_headers += "Set-Cookie: " + faults_.set_cookie + "\r\n";
    }
    return reply;
  }

 private:
  FaultOptions faults_;
  std::shared_ptr<RequestHandler> inner_;
};

}  // namespace

HandlerLayer FaultLayer(FaultOptions faults) {
  // The value is put into a header line ending in "\r\n", so a line break would end that header
  // early.
  if (faults.set_cookie.find_first_of("\r\n") != std::string::npos) {
    throw std::invalid_argument("a Set-Cookie value must be one line");
  }
  return [faults](std::shared_ptr<RequestHandler> inner) -> std::shared_ptr<RequestHandler> {
    return std::make_shared<Faults>(faults, std::move(inner));
  };
}

}  // namespace tolmaro::localservice
