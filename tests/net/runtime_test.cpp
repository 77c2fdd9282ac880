#include "net/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "net/async_mutex.h"
#include "net/bounded_channel.h"
#include "net/oneshot.h"
#include "net/wakeup.h"

namespace voro::net {
namespace {

using namespace std::chrono_literals;

struct ManualRuntime : ::testing::Test {
  ManualClock clock;
  Runtime runtime{{.clock = &clock}};

  // A spawned task arms its timer on an io thread; moving the clock before that would move it past nothing.
  void wait_for_timers(std::size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;  // a safety net, not a measured delay
    while (runtime.pending_timers() < count && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    ASSERT_GE(runtime.pending_timers(), count);
  }

  void advance(std::chrono::steady_clock::duration by) {
    clock.advance(by);
    runtime.check_timers();
  }
};

TEST(CancelTest, CallbacksRunOnceWithTheFirstReason) {
  CancelSource source;
  int calls = 0;
  const auto registration = source.token().on_cancel([&] { ++calls; });
  source.cancel(CancelReason::DeadlineExceeded);
  source.cancel(CancelReason::Cancelled);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(source.token().reason(), CancelReason::DeadlineExceeded);

  // Registering on a token that already fired runs the callback at once.
  bool late = false;
  const auto after = source.token().on_cancel([&] { late = true; });
  EXPECT_TRUE(late);
  EXPECT_FALSE(CancelToken().cancelled());
}

TEST(CancelTest, ChildFiresWithItsParentsReason) {
  CancelSource parent;
  CancelSource child(parent.token());
  EXPECT_FALSE(child.cancelled());
  parent.cancel(CancelReason::DeadlineExceeded);
  EXPECT_EQ(child.token().reason(), CancelReason::DeadlineExceeded);
}

TEST_F(ManualRuntime, SleepEndsOnlyWhenTheClockReachesIt) {
  std::promise<bool> woke;
  auto result = woke.get_future();
  runtime.spawn([&]() -> Task<void> { woke.set_value(co_await runtime.sleep_for(12s)); });
  wait_for_timers(1);
  advance(11s);
  EXPECT_EQ(result.wait_for(50ms), std::future_status::timeout);
  advance(1s);
  EXPECT_TRUE(result.get());
}

TEST_F(ManualRuntime, CancellationWakesASleepEarly) {
  CancelSource stop;
  std::promise<bool> woke;
  auto result = woke.get_future();
  runtime.spawn([&]() -> Task<void> { woke.set_value(co_await runtime.sleep_for(1h, stop.token())); });
  stop.cancel();
  EXPECT_FALSE(result.get());
}

TEST_F(ManualRuntime, DeadlineFiresAsTimeoutAndDisarmsWhenDropped) {
  Deadline deadline = runtime.deadline_after(5s);
  advance(4s);
  EXPECT_FALSE(deadline.token().cancelled());
  advance(1s);
  EXPECT_TRUE(deadline.expired());

  CancelToken kept;
  {
    Deadline dropped = runtime.deadline_after(1s);
    kept = dropped.token();
  }
  advance(2s);
  EXPECT_FALSE(kept.cancelled());
}

TEST_F(ManualRuntime, DeadlineFollowsItsParentsCancellation) {
  CancelSource user;
  Deadline deadline = runtime.deadline_after(1h, user.token());
  user.cancel();
  EXPECT_EQ(deadline.token().reason(), CancelReason::Cancelled);
  EXPECT_FALSE(deadline.expired());
}

TEST_F(ManualRuntime, CallAfterRunsOnTheRuntimeUnlessCancelled) {
  std::promise<void> ran;
  std::atomic<bool> cancelled_ran{false};
  TimerHandle kept = runtime.call_after(1s, [&] { ran.set_value(); });
  TimerHandle cancelled = runtime.call_after(1s, [&] { cancelled_ran = true; });
  cancelled.cancel();
  advance(1s);
  ran.get_future().get();
  EXPECT_FALSE(cancelled_ran);
}

TEST(RuntimeTest, BlockingWorkAndTaskValuesComeBack) {
  Runtime runtime;
  const int value = runtime.block_on([&]() -> Task<int> {
    const int doubled = co_await runtime.run_blocking([] { return 21 * 2; });
    co_return doubled;
  });
  EXPECT_EQ(value, 42);
  EXPECT_THROW(runtime.block_on([]() -> Task<int> {
    throw std::runtime_error("boom");
    co_return 0;
  }),
               std::runtime_error);
}

TEST(RuntimeTest, AThrowingTaskDoesNotStopTheRuntime) {
  Runtime runtime({.io_threads = 1});
  runtime.spawn([]() -> Task<void> {
    throw std::runtime_error("task failure");
    co_return;
  });
  runtime.post([] { throw std::runtime_error("posted failure"); });
  EXPECT_EQ(runtime.block_on([]() -> Task<int> { co_return 7; }), 7);
}

// A blocking call that never returns (a read waiting on a device) does not hold the runtime's end: teardown leaves it
// behind after its limit, and when it returns at last, it resumes nothing of the runtime that is gone; what it held
// and the coroutine that awaited it are then destroyed, not kept for the rest of the process.
TEST(RuntimeTest, TeardownLeavesABlockingCallThatDoesNotReturnBehind) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  // Each is set when what holds it is destroyed: the call's own captures, and the awaiting coroutine's frame.
  auto call_gone = std::make_shared<std::promise<void>>();
  auto frame_gone = std::make_shared<std::promise<void>>();
  auto call_destroyed = call_gone->get_future();
  auto frame_destroyed = frame_gone->get_future();
  std::shared_ptr<void> call_guard(nullptr, [call_gone](void*) { call_gone->set_value(); });
  std::shared_ptr<void> frame_guard(nullptr, [frame_gone](void*) { frame_gone->set_value(); });
  std::atomic<bool> resumed{false};
  {
    Runtime runtime({.blocking_teardown_limit = 50ms});
    runtime.spawn([&, frame_guard = std::move(frame_guard)]() -> Task<void> {
      const auto held_by_the_frame = frame_guard;
      auto stuck = [&started, released, guard = std::move(call_guard)] {
        started.set_value();
        released.wait();
        return 1;
      };
      (void)co_await runtime.run_blocking(std::move(stuck));
      resumed = true;
    });
    started.get_future().wait();
  }
  release.set_value();
  call_destroyed.wait();
  frame_destroyed.wait();
  EXPECT_FALSE(resumed);
}

// A coroutine waiting on something it holds itself (its own channel, one-shot, wake-up or mutex) is part of a cycle
// that nothing breaks once the runtime stops resuming it: teardown destroys each of them without resuming it, so
// its frame and what the frame holds go with the runtime.
struct ParkedWait {
  std::string name;
  // Awaits something that never comes; what it waits on lives only in the coroutine's frame.
  std::function<Task<void>(Runtime&)> wait;
  friend void PrintTo(const ParkedWait& row, std::ostream* out) { *out << row.name; }
};

class TeardownDestroysParkedCoroutines : public ::testing::TestWithParam<ParkedWait> {};

TEST_P(TeardownDestroysParkedCoroutines, WithoutResumingThem) {
  std::atomic<bool> frame_destroyed{false};
  std::atomic<bool> resumed{false};
  {
    Runtime runtime;
    std::promise<void> parking;
    std::shared_ptr<void> guard(nullptr, [&](void*) { frame_destroyed = true; });
    runtime.spawn([&, guard = std::move(guard)]() -> Task<void> {
      const auto held_by_the_frame = guard;
      auto wait = GetParam().wait(runtime);
      // Set in the same turn that parks the coroutine, so teardown's join finds it parked.
      parking.set_value();
      co_await std::move(wait);
      resumed = true;
    });
    parking.get_future().wait();
  }
  EXPECT_TRUE(frame_destroyed);
  EXPECT_FALSE(resumed);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, TeardownDestroysParkedCoroutines,
    ::testing::Values(
        ParkedWait{"ChannelReceive",
                   [](Runtime&) -> Task<void> {
                     auto [sender, receiver] = make_bounded_channel<int>(1);
                     (void)co_await receiver.receive();
                   }},
        ParkedWait{"ChannelSendToAFullQueue",
                   [](Runtime&) -> Task<void> {
                     auto [sender, receiver] = make_bounded_channel<int>(1);
                     (void)sender.try_send(1);
                     (void)co_await sender.send(2);
                   }},
        ParkedWait{"OneShotReceive",
                   [](Runtime&) -> Task<void> {
                     auto [sender, receiver] = make_oneshot<int>();
                     (void)co_await receiver.receive();
                   }},
        ParkedWait{"WakeupWait",
                   [](Runtime&) -> Task<void> {
                     Wakeup wake;
                     co_await wake.wait();
                   }},
        ParkedWait{"MutexHeldByTheWaiter",
                   [](Runtime&) -> Task<void> {
                     auto mutex = std::make_shared<AsyncMutex>();
                     auto held = co_await mutex->lock();
                     (void)co_await mutex->lock();
                   }},
        ParkedWait{"Sleep",
                   [](Runtime& runtime) -> Task<void> { (void)co_await runtime.sleep_for(std::chrono::hours(1)); }}),
    [](const ::testing::TestParamInfo<ParkedWait>& row) { return row.param.name; });

}  // namespace
}  // namespace voro::net
