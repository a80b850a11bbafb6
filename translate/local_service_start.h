#pragma once
// The offline program's own start of the local translation service (Windows): when the program
// starts, a thread of its own looks whether anything answers on 127.0.0.1:<port> and, if
// nothing does, starts the service program bound to the program's life (platform::
// BoundProcessStarter); the window does not wait for any of it. Every run looks again: when
// something answers it posts at once; when nothing does and no service of ours runs (none was
// started, and what answered before, say another window's service, went away with it; or ours
// ended), it starts one the same way; then it waits for the service, polling the port, at
// most a bounded time. A service that could not be started, that ended at its start or that
// did not come in time is a ServiceError with a message in Russian, shown as every failure of
// a run is. Something else answering on the port is left alone: the runs post to it as they
// always do.
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/bound_process.h"
#include "platform/text.h"
#include "translate/translate.h"

namespace tolmaro {

struct LocalServiceStartOptions {
  Text program;      // the service program, its full path
  Text working_dir;  // the folder it runs in
  int port = 0;      // where it listens (it is given "--port PORT")
  std::chrono::milliseconds wait_limit{15000};   // how long a run waits for the service
  std::chrono::milliseconds poll_interval{100};  // between two looks at the port
  // Whether something answers on the port; empty: LoopbackListening(port, 200 ms).
  std::function<bool()> listening;
  // The clock of the waits; empty: the steady clock and a real sleep.
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};

class LocalServiceStart final : public ServiceGate {
 public:
  // Starts the start on a thread of its own and returns at once. `starter` outlives this object.
  LocalServiceStart(platform::BoundProcessStarter& starter, LocalServiceStartOptions options);
  // Waits for the start to finish, then releases the service: it ends with this object.
  ~LocalServiceStart() override;
  LocalServiceStart(const LocalServiceStart&) = delete;
  LocalServiceStart& operator=(const LocalServiceStart&) = delete;

  // Waits for the start (a connect and a process creation) to finish.
  void FinishStart();
  // Returns at once when something answers on the port; else starts the service if none of
  // ours runs and waits for it, as the header says. Throws ServiceError.
  void AwaitService() override;

 private:
  void StartIfAbsent();
  // Starts the service into service_ (null when it could not be started); gives why not.
  Text StartService();

  platform::BoundProcessStarter& starter_;
  LocalServiceStartOptions options_;
  std::thread start_;
  // Written by the start thread, then only by the runs once it is joined.
  std::unique_ptr<platform::BoundProcess> service_;
};

// True when a TCP connection to 127.0.0.1:port opens within `limit` (it is closed at once).
bool LoopbackListening(int port, std::chrono::milliseconds limit);

}  // namespace tolmaro
