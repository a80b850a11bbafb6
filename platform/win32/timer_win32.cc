// The timer service on Windows: multimedia timers (timeSetEvent / timeKillEvent). The system's
// timer thread calls a trampoline, which looks the timer up by its id and runs the registered
// callback; cancelling waits for a callback that is under way, as the POSIX service does.
#include <windows.h>
// After <windows.h>.
#include <mmsystem.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/timer.h"

namespace tolmaro::platform {
namespace {

class Win32Timers final : public TimerService {
 public:
  TimerId SetEvent(std::uint32_t delay_ms, std::uint32_t resolution_ms, TimerCallback callback,
                   std::uintptr_t user, TimerKind kind) override {
    if (callback == nullptr || delay_ms == 0) return 0;
    std::unique_lock lock(mutex_);
    if (closed_ || timers_.size() >= kMaxTimers) return 0;
    // The lock is held while the timer is made, so its first firing finds its entry.
    const UINT flags =
        TIME_CALLBACK_FUNCTION | (kind == TimerKind::kPeriodic ? TIME_PERIODIC : TIME_ONESHOT);
    const MMRESULT id = ::timeSetEvent(delay_ms, resolution_ms, &Trampoline, 0, flags);
    if (id == 0) return 0;
    timers_[id] = Timer{callback, user, kind};
    return id;
  }

  void KillEvent(TimerId id) override {
    if (id == 0) return;
    std::unique_lock lock(mutex_);
    if (timers_.erase(id) == 0) return;
    // Outside the lock: the system may wait for its timer thread, which may be waiting for it.
    lock.unlock();
    ::timeKillEvent(id);
    lock.lock();
    // A callback of this timer may be running right now: wait for it to end, unless this is
    // that callback cancelling its own timer.
    if (::GetCurrentThreadId() != running_thread_) {
      finished_.wait(lock, [&] { return running_ != id; });
    }
  }

  // Cancels every timer; later registrations give 0. Used when the process ends.
  void CloseAll() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    std::map<TimerId, Timer> cancelled;
    cancelled.swap(timers_);
    lock.unlock();
    for (const auto& entry : cancelled) ::timeKillEvent(entry.first);
    lock.lock();
    if (::GetCurrentThreadId() != running_thread_) {
      finished_.wait(lock, [&] { return running_ == 0; });
    }
  }

  static Win32Timers& Instance() {
    // Never destroyed: the system's timer thread may still be on its way into the trampoline
    // while the process ends.
    static Win32Timers* const timers = new Win32Timers;
    return *timers;
  }

 private:
  struct Timer {
    TimerCallback callback;
    std::uintptr_t user;
    TimerKind kind;
  };
  static constexpr std::size_t kMaxTimers = 16;

  static void CALLBACK Trampoline(UINT id, UINT message, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    Instance().Fire(id, message);
  }

  void Fire(UINT id, UINT message) {
    std::unique_lock lock(mutex_);
    const auto found = timers_.find(id);
    if (found == timers_.end()) return;  // cancelled meanwhile
    const Timer timer = found->second;
    if (timer.kind == TimerKind::kOneShot) timers_.erase(found);
    running_ = id;
    running_thread_ = ::GetCurrentThreadId();
    lock.unlock();
    timer.callback(id, message, timer.user, 0, 0);
    lock.lock();
    running_ = 0;
    running_thread_ = 0;
    finished_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable finished_;
  std::map<TimerId, Timer> timers_;
  TimerId running_ = 0;
  DWORD running_thread_ = 0;
  bool closed_ = false;
};

// Cancels the timers that are still registered when the program's static objects go, so that
// no callback runs into objects already destroyed.
struct CloseAtExit {
  ~CloseAtExit() { Win32Timers::Instance().CloseAll(); }
} close_at_exit;

}  // namespace

TimerService& SystemTimers() {
  return Win32Timers::Instance();
}

}  // namespace tolmaro::platform
