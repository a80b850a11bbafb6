// The timer service: periodic firing on a thread of its own, cancelling (also while the
// callback runs and from inside it), and the ids it gives. Waits are bounded; nothing here
// asserts how long anything took.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/timer.h"

namespace tolmaro::platform {
namespace {

using namespace std::chrono_literals;

// What the callbacks of one test see.
struct Observed {
  std::mutex mutex;
  std::condition_variable changed;
  int firings = 0;
  std::thread::id thread;
  std::uintptr_t user = 0;
  std::atomic<bool> in_callback{false};
  std::chrono::milliseconds linger{0};  // how long each callback takes
  std::atomic<TimerId> cancel_from_inside{0};

  bool WaitForFirings(int count, std::chrono::milliseconds at_most = 10s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, at_most, [&] { return firings >= count; });
  }
  int Firings() {
    std::lock_guard lock(mutex);
    return firings;
  }
};

Observed* g_observed = nullptr;

void Record(TimerId timer, std::uint32_t, std::uintptr_t user, std::uintptr_t, std::uintptr_t) {
  Observed& o = *g_observed;
  o.in_callback = true;
  if (o.linger.count() > 0) std::this_thread::sleep_for(o.linger);
  if (o.cancel_from_inside == timer) SystemTimers().KillEvent(timer);
  {
    std::lock_guard lock(o.mutex);
    ++o.firings;
    o.thread = std::this_thread::get_id();
    o.user = user;
  }
  o.in_callback = false;
  o.changed.notify_all();
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { g_observed = &observed; }
  void TearDown() override {
    for (TimerId id : ids) SystemTimers().KillEvent(id);
    g_observed = nullptr;
  }
  TimerId Register(std::uint32_t delay_ms, TimerKind kind) {
    const TimerId id = SystemTimers().SetEvent(delay_ms, 0, Record, 77, kind);
    ids.push_back(id);
    return id;
  }
  Observed observed;
  std::vector<TimerId> ids;
};

TEST_F(TimerTest, PeriodicTimerKeepsFiringOnAThreadOfItsOwnUntilCancelled) {
  const TimerId id = Register(20, TimerKind::kPeriodic);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(observed.WaitForFirings(3));
  {
    std::lock_guard lock(observed.mutex);
    EXPECT_NE(observed.thread, std::this_thread::get_id());
    EXPECT_EQ(observed.user, 77u);
  }
  SystemTimers().KillEvent(id);
  const int after_cancel = observed.Firings();
  std::this_thread::sleep_for(200ms);  // ten periods: none may come
  EXPECT_EQ(observed.Firings(), after_cancel);
}

TEST_F(TimerTest, OneShotFiresOnce) {
  ASSERT_NE(Register(10, TimerKind::kOneShot), 0u);
  ASSERT_TRUE(observed.WaitForFirings(1));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(observed.Firings(), 1);
}

TEST_F(TimerTest, CancelWaitsForARunningCallback) {
  observed.linger = 150ms;
  const TimerId id = Register(10, TimerKind::kPeriodic);
  ASSERT_NE(id, 0u);
  // Wait until a callback is under way, then cancel while it runs.
  for (int i = 0; i < 1000 && !observed.in_callback; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(observed.in_callback);
  SystemTimers().KillEvent(id);
  EXPECT_FALSE(observed.in_callback);
  const int after_cancel = observed.Firings();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(observed.Firings(), after_cancel);
}

TEST_F(TimerTest, CallbackMayCancelItsOwnTimer) {
  const TimerId id = Register(10, TimerKind::kPeriodic);
  ASSERT_NE(id, 0u);
  observed.cancel_from_inside = id;
  ASSERT_TRUE(observed.WaitForFirings(1));
  std::this_thread::sleep_for(100ms);
  EXPECT_LE(observed.Firings(), 2);  // at most one firing was already on its way
  const int settled = observed.Firings();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(observed.Firings(), settled);
}

TEST_F(TimerTest, CancellingNothingDoesNothing) {
  const TimerId id = Register(10, TimerKind::kPeriodic);
  ASSERT_NE(id, 0u);
  SystemTimers().KillEvent(0);
  SystemTimers().KillEvent(id + 1000);
  ASSERT_TRUE(observed.WaitForFirings(2));  // the registered timer is unaffected
  SystemTimers().KillEvent(id);
  SystemTimers().KillEvent(id);  // a second cancel of the same id
}

TEST_F(TimerTest, IdsAreDistinctAndNeverZero) {
  const TimerId a = Register(1000, TimerKind::kPeriodic);
  const TimerId b = Register(1000, TimerKind::kPeriodic);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
}

TEST_F(TimerTest, TimersThatCannotBeRegisteredGiveZero) {
  EXPECT_EQ(SystemTimers().SetEvent(10, 0, nullptr, 0, TimerKind::kPeriodic), 0u);
  EXPECT_EQ(SystemTimers().SetEvent(0, 0, Record, 0, TimerKind::kPeriodic), 0u);
  // The number of timers at once is bounded; past the bound registration gives 0.
  bool refused = false;
  for (int i = 0; i < 100 && !refused; ++i) {
    const TimerId id = Register(60000, TimerKind::kOneShot);
    refused = id == 0;
  }
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace tolmaro::platform
