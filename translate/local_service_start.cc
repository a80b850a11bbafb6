#include "translate/local_service_start.h"

#include <exception>
#include <string>
#include <utility>

#include "net/service_error.h"
#include "net/socket.h"
#include "platform/cp1251.h"

namespace tolmaro {
namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;  // 127.0.0.1
constexpr std::chrono::milliseconds kProbeLimit{200};

net::ServiceError Failure(const Text& message) {
  return net::ServiceError(net::ServiceErrorKind::kOther, 0, message);
}

// Russian texts are written here in UTF-8 and shown in the program's code page.
Text Ru(const char* utf8) {
  return cp1251::FromUtf8(utf8);
}

}  // namespace

bool LoopbackListening(int port, std::chrono::milliseconds limit) {
  try {
    net::Connection probe(kLoopback, port, limit, limit);
    return true;
  } catch (const net::ServiceError&) {
    return false;
  }
}

LocalServiceStart::LocalServiceStart(platform::BoundProcessStarter& starter,
                                     LocalServiceStartOptions options)
    : starter_(starter), options_(std::move(options)) {
  if (!options_.listening) {
    options_.listening = [port = options_.port] { return LoopbackListening(port, kProbeLimit); };
  }
  if (!options_.now) options_.now = [] { return std::chrono::steady_clock::now(); };
  if (!options_.sleep) {
    options_.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  }
  start_ = std::thread([this] { StartIfAbsent(); });
}

LocalServiceStart::~LocalServiceStart() {
  FinishStart();
}

void LocalServiceStart::FinishStart() {
  if (start_.joinable()) start_.join();
}

void LocalServiceStart::StartIfAbsent() {
  // A failure here is met again, and reported, by the first run.
  if (!options_.listening()) StartService();
}

Text LocalServiceStart::StartService() {
  Text failure;
  try {
    service_ = starter_.Start(options_.program, {"--port", std::to_string(options_.port)},
                              options_.working_dir, failure);
  } catch (const std::exception& e) {
    service_.reset();
    failure = e.what();
  }
  if (!service_ && failure.empty()) failure = Ru("неизвестная ошибка");
  return failure;
}

void LocalServiceStart::AwaitService() {
  FinishStart();
  // One loopback connect, refused at once when nothing listens: whatever answers is used.
  if (options_.listening()) return;
  const Text port = std::to_string(options_.port);
  // Nothing answers and no service of ours runs (none was started, or it ended): start one,
  // replacing an ended one.
  if (!service_ || !service_->Running()) {
    const Text failure = StartService();
    if (!service_) {
      throw Failure(Ru("Не удалось запустить локальную службу перевода ") + options_.program +
                    ": " + failure + ".");
    }
  }
  const auto deadline = options_.now() + options_.wait_limit;
  for (;;) {
    // Looked at before the port: a service that ended because something else took the port
    // leaves the run to post there.
    const bool running = service_->Running();
    if (options_.listening()) return;
    if (!running) {
      throw Failure(Ru("Локальная служба перевода завершилась при запуске (код ") +
                    std::to_string(service_->ExitCode()) + "): " + options_.program +
                    Ru(". Запустите её из командной строки, чтобы увидеть причину."));
    }
    if (options_.now() >= deadline) {
      const auto seconds =
          std::chrono::duration_cast<std::chrono::seconds>(options_.wait_limit).count();
      throw Failure(Ru("Локальная служба перевода не ответила за ") + std::to_string(seconds) +
                    Ru(" с на 127.0.0.1:") + port + ": " + options_.program + ".");
    }
    options_.sleep(options_.poll_interval);
  }
}

}  // namespace tolmaro
