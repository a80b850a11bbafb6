#pragma once
// Periodic timers in the shape of the system's multimedia timers: a callback that runs on a
// timer thread of its own (never on the user-interface thread) every period until cancelled.
#include <cstdint>

namespace tolmaro::platform {

using TimerId = std::uint32_t;

// The callback: timer id, message, user value and two reserved values (all unused by callers
// that do not need them).
using TimerCallback = void (*)(TimerId timer, std::uint32_t message, std::uintptr_t user,
                               std::uintptr_t reserved1, std::uintptr_t reserved2);

enum class TimerKind { kOneShot, kPeriodic };

class TimerService {
 public:
  virtual ~TimerService() = default;
  // Registers a timer that first fires `delay_ms` after registration and, when periodic, every
  // `delay_ms` after that. `resolution_ms` 0 asks for the most precise timing offered. Returns
  // the timer's id (never 0), or 0 when no timer can be registered.
  virtual TimerId SetEvent(std::uint32_t delay_ms, std::uint32_t resolution_ms,
                           TimerCallback callback, std::uintptr_t user, TimerKind kind) = 0;
  // Cancels the timer `id`; 0 or an id that is no longer registered does nothing. When this
  // returns, the timer's callback is not running (unless the caller is that callback) and never
  // runs again.
  virtual void KillEvent(TimerId id) = 0;
};

// The process-wide timer service: one timer thread, started at the first registration.
TimerService& SystemTimers();

}  // namespace tolmaro::platform
