#include "shell/wake_sources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/clock.h"

namespace voro::shell {
namespace {

using namespace std::chrono_literals;

// Waits on real time only for the runtime's threads to reach the state the manual clock decides.
template <class Predicate>
bool eventually(Predicate done) {
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(PrearmTask, PassesThenPausesAsThePassAnswersForEver) {
  ManualClock clock;
  net::Runtime runtime({.io_threads = 1, .blocking_threads = 1, .clock = &clock});
  auto wake = std::make_shared<calls::DetectorWake>(clock);
  std::atomic<int> passes{0};
  // A meeting whose window opens 40 s after each pass: the pass arms nothing and pauses 40 s.
  start_prearm(runtime, wake, [&](std::int32_t) -> net::Task<calls::CalendarFetch> {
    ++passes;
    const auto now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall_now().time_since_epoch()).count();
    calls::CalendarFetch fetched;
    fetched.status = calls::CalendarFetch::Status::Connected;
    fetched.events.push_back({now_ms + 160'000, now_ms + 1'960'000, "https://meet.example/abc", 2});
    co_return fetched;
  });

  ASSERT_TRUE(eventually([&] { return passes == 1 && runtime.pending_timers() == 1; }));
  clock.advance(39s);
  runtime.check_timers();
  EXPECT_EQ(passes, 1);
  EXPECT_FALSE(wake->snapshot().armed_until);
  clock.advance(1s);
  runtime.check_timers();
  ASSERT_TRUE(eventually([&] { return passes == 2 && runtime.pending_timers() == 1; }));
  clock.advance(40s);
  runtime.check_timers();
  EXPECT_TRUE(eventually([&] { return passes == 3; }));
}

}  // namespace
}  // namespace voro::shell
