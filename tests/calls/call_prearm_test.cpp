#include "calls/call_prearm.h"

#include <gtest/gtest.h>

namespace voro::calls {
namespace {

using std::chrono::milliseconds;

constexpr std::int64_t kTen = 36'000'000;  // 10:00 as epoch milliseconds on the first day
constexpr std::int64_t kMinute = 60'000;

PrearmEvent meeting(std::int64_t start, std::int64_t end) { return {start, end, "https://meet.example/x", 1}; }

TEST(PlanPrearmTest, WindowsOpenTwoMinutesBeforeAndCloseFifteenInOrAtTheEnd) {
  struct Case {
    const char* name;
    PrearmEvent event;
    std::int64_t now;
    std::optional<std::int64_t> arm_end;
  };
  const Case cases[] = {
      {"half hour, at 9:58", meeting(kTen, kTen + 30 * kMinute), kTen - 2 * kMinute, kTen + 15 * kMinute},
      {"half hour, at 10:14", meeting(kTen, kTen + 30 * kMinute), kTen + 14 * kMinute, kTen + 15 * kMinute},
      {"half hour, at 10:15", meeting(kTen, kTen + 30 * kMinute), kTen + 15 * kMinute, std::nullopt},
      {"five minutes", meeting(kTen, kTen + 5 * kMinute), kTen + kMinute, kTen + 5 * kMinute},
      {"one person, no link", {kTen, kTen + 30 * kMinute, std::nullopt, 1}, kTen, std::nullopt},
      {"two people, no link", {kTen, kTen + 30 * kMinute, std::nullopt, 2}, kTen, kTen + 15 * kMinute},
      {"empty link", {kTen, kTen + 30 * kMinute, "", 1}, kTen, std::nullopt},
      {"twelve hours", meeting(kTen, kTen + 720 * kMinute), kTen, std::nullopt},
      {"ends before it starts", meeting(kTen, kTen - 1), kTen, std::nullopt},
      {"absurd stamps", meeting(INT64_MIN, INT64_MAX), kTen, std::nullopt},
      {"near the end of time", meeting(INT64_MAX - kMinute, INT64_MAX), INT64_MAX - kMinute, INT64_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(plan_prearm({c.event}, c.now).arm_end_ms, c.arm_end) << c.name;
}

TEST(PlanPrearmTest, ThePauseRunsToTheNextWindowWithinBounds) {
  const auto pause_for = [](std::int64_t opens_in) {
    const auto start = kTen + opens_in + 2 * kMinute;
    return plan_prearm({meeting(start, start + 30 * kMinute)}, kTen).pause;
  };
  EXPECT_EQ(pause_for(40'000), milliseconds(40'000));
  EXPECT_EQ(pause_for(500), milliseconds(1'000));
  EXPECT_EQ(pause_for(60 * kMinute), milliseconds(300'000));
  EXPECT_EQ(plan_prearm({}, kTen).pause, milliseconds(300'000));

  const auto several = plan_prearm({meeting(kTen - kMinute, kTen + 5 * kMinute), meeting(kTen, kTen + 30 * kMinute),
                                    meeting(kTen + 30 * kMinute, kTen + 40 * kMinute),
                                    meeting(kTen + 4 * kMinute, kTen + 60 * kMinute)},
                                   kTen);
  EXPECT_EQ(several.arm_end_ms, kTen + 15 * kMinute);
  EXPECT_EQ(several.pause, milliseconds(2 * kMinute));
}

TEST(PrearmPassTest, OutcomesSetThePauseAndOpenWindowsArmTheWake) {
  ManualClock clock;
  DetectorWake wake(clock);
  const auto now_ms = std::chrono::duration_cast<milliseconds>(clock.wall_now().time_since_epoch()).count();
  const auto pass = [&](CalendarFetch fetch) {
    return run_prearm_pass([&](std::int32_t) { return fetch; }, wake, clock);
  };
  using Status = CalendarFetch::Status;
  EXPECT_EQ(pass({Status::NoGateway, "", {}}), milliseconds(300'000));
  EXPECT_EQ(pass({Status::NoClient, "", {}}), milliseconds(1'800'000));
  EXPECT_EQ(pass({Status::TimedOut, "", {}}), milliseconds(300'000));
  EXPECT_EQ(pass({Status::Failed, "boom", {}}), milliseconds(300'000));
  EXPECT_EQ(pass({Status::NotConnected, "", {}}), milliseconds(1'800'000));
  EXPECT_EQ(wake.snapshot().armed_until, std::nullopt);

  EXPECT_EQ(pass({Status::Connected, "", {meeting(now_ms - kMinute, now_ms + 30 * kMinute)}}), milliseconds(300'000));
  EXPECT_EQ(wake.snapshot().armed_until, clock.now() + milliseconds(14 * kMinute));
}

}  // namespace
}  // namespace voro::calls
