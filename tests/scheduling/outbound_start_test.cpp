#include "scheduling/outbound_start.h"

#include <gtest/gtest.h>

#include "scheduling/reference_time.h"
#include "support/temp_dir.h"

namespace voro::scheduling {
namespace {

using std::chrono::sys_days;
using std::chrono::year;
using namespace std::chrono_literals;

TEST(OutboundStart, IsTenOnTheNextWorkingDay) {
  const std::tuple<sys_days, std::int32_t, const char*> cases[] = {
      {sys_days{year{2026} / 3 / 6}, -300, "2026-03-09T10:00:00-05:00"},  // Friday
      {sys_days{year{2026} / 3 / 2}, -300, "2026-03-03T10:00:00-05:00"},  // Monday
      {sys_days{year{2026} / 3 / 7}, -300, "2026-03-09T10:00:00-05:00"},  // Saturday
      {sys_days{year{2026} / 3 / 8}, -300, "2026-03-09T10:00:00-05:00"},  // Sunday
      {sys_days{year{2026} / 3 / 5}, 330, "2026-03-06T10:00:00+05:30"},
      {sys_days{year{2026} / 3 / 5}, 0, "2026-03-06T10:00:00+00:00"},
      {sys_days{year{2026} / 3 / 5}, -90, "2026-03-06T10:00:00-01:30"},
      // 16:00 UTC on Thursday is already Friday east of the date line and still Thursday west of it.
      {sys_days{year{2026} / 3 / 5}, 840, "2026-03-09T10:00:00+14:00"},
      {sys_days{year{2026} / 3 / 5}, -720, "2026-03-06T10:00:00-12:00"},
      // Not clamped.
      {sys_days{year{2026} / 3 / 5}, 900, "2026-03-09T10:00:00+15:00"},
  };
  for (const auto& [day, offset, expected] : cases) {
    EXPECT_EQ(default_outbound_meeting_start_iso(offset, day + 16h), expected) << offset;
  }
}

// Asked on the Friday (noon UTC) before the clocks change, the Monday start takes Monday's offset, north and south.
TEST(OutboundStart, TakesTheOffsetOfItsOwnDay) {
  const std::tuple<const char*, sys_days, const char*> cases[] = {
      {"America/New_York", sys_days{year{2027} / 3 / 12}, "2027-03-15T10:00:00-04:00"},
      {"America/New_York", sys_days{year{2027} / 11 / 5}, "2027-11-08T10:00:00-05:00"},
      {"Europe/London", sys_days{year{2027} / 3 / 26}, "2027-03-29T10:00:00+01:00"},
      {"Europe/London", sys_days{year{2027} / 10 / 29}, "2027-11-01T10:00:00+00:00"},
      {"Pacific/Auckland", sys_days{year{2027} / 4 / 2}, "2027-04-05T10:00:00+12:00"},
      {"Australia/Adelaide", sys_days{year{2027} / 10 / 1}, "2027-10-04T10:00:00+10:30"},
      {"Asia/Kathmandu", sys_days{year{2027} / 3 / 26}, "2027-03-29T10:00:00+05:45"},
  };
  for (const auto& [zone, friday, expected] : cases) {
    testing::ScopedTimeZone tz(zone);
    const auto now = friday + 12h;
    EXPECT_EQ(default_outbound_meeting_start_iso(local_utc_offset_minutes(now), now, local_utc_offset_minutes),
              expected)
        << zone;
  }
}

TEST(ReferenceTime, TakesTheClockAndTheLocalOffset) {
  const std::tuple<const char*, sys_days, std::int32_t> cases[] = {
      {"<+0530>-5:30", sys_days{year{2026} / 3 / 5}, 330},
      {"<-0330>3:30", sys_days{year{2026} / 3 / 5}, -210},
      {"UTC0", sys_days{year{2026} / 3 / 5}, 0},
      {"EST5EDT,M3.2.0,M11.1.0", sys_days{year{2026} / 1 / 15}, -300},
      {"EST5EDT,M3.2.0,M11.1.0", sys_days{year{2026} / 7 / 1}, -240},
  };
  for (const auto& [zone, day, offset] : cases) {
    testing::ScopedEnv tz("TZ", std::string(zone));
    ManualClock clock(day + 12h);
    const auto reference = current_reference_time(clock);
    EXPECT_EQ(reference.now, clock.wall_now());
    EXPECT_EQ(reference.offset_minutes, offset) << zone;
  }
}

}  // namespace
}  // namespace voro::scheduling
