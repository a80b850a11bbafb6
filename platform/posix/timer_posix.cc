// The timer service on POSIX: one thread that sleeps on a condition variable until the earliest
// timer is due (no busy waiting), then runs its callback outside the lock.
#include "platform/timer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace tolmaro::platform {
namespace {

using Clock = std::chrono::steady_clock;

class ThreadTimers final : public TimerService {
 public:
  ~ThreadTimers() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  TimerId SetEvent(std::uint32_t delay_ms, std::uint32_t /*resolution_ms*/, TimerCallback callback,
                   std::uintptr_t user, TimerKind kind) override {
    if (callback == nullptr || delay_ms == 0) return 0;
    std::lock_guard lock(mutex_);
    if (stopping_ || timers_.size() >= kMaxTimers) return 0;
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Loop(); });
      } catch (const std::system_error&) {
        return 0;  // no thread, no timer
      }
    }
    const TimerId id = NextId();
    const auto period = std::chrono::milliseconds(delay_ms);
    timers_[id] = Timer{Clock::now() + period, period, callback, user, kind};
    wake_.notify_all();
    return id;
  }

  void KillEvent(TimerId id) override {
    if (id == 0) return;
    std::unique_lock lock(mutex_);
    timers_.erase(id);
    // A callback of this timer may be running right now: wait for it to end, unless this is
    // the timer thread itself (a callback cancelling its own timer).
    if (std::this_thread::get_id() != thread_.get_id()) {
      finished_.wait(lock, [&] { return running_ != id; });
    }
  }

 private:
  struct Timer {
    Clock::time_point due;
    Clock::duration period;
    TimerCallback callback;
    std::uintptr_t user;
    TimerKind kind;
  };
  static constexpr std::size_t kMaxTimers = 16;

  TimerId NextId() {
    do {
      ++last_id_;
    } while (last_id_ == 0 || timers_.count(last_id_) != 0);
    return last_id_;
  }

  void Loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (timers_.empty()) {
        wake_.wait(lock);
        continue;
      }
      auto next = timers_.begin();
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.due < next->second.due) next = it;
      }
      if (const Clock::time_point due = next->second.due; Clock::now() < due) {
        // A copy: the timer may be cancelled (and its entry freed) while this thread waits.
        wake_.wait_until(lock, due);
        continue;  // timers may have changed meanwhile
      }
      const TimerId id = next->first;
      Timer timer = next->second;
      if (timer.kind == TimerKind::kPeriodic) {
        // The next firing keeps the rhythm; a late thread skips missed firings.
        next->second.due += timer.period;
        const auto now = Clock::now();
        if (next->second.due <= now) next->second.due = now + timer.period;
      } else {
        timers_.erase(next);
      }
      running_ = id;
      lock.unlock();
      timer.callback(id, 0, timer.user, 0, 0);
      lock.lock();
      running_ = 0;
      finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::map<TimerId, Timer> timers_;
  TimerId last_id_ = 0;
  TimerId running_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

TimerService& SystemTimers() {
  static ThreadTimers timers;
  return timers;
}

}  // namespace tolmaro::platform
