#include "base/rfc3339.h"

#include <gtest/gtest.h>

namespace voro {
namespace {

using std::chrono::year;

TEST(Rfc3339, WritesTheFractionOnlyWhenThereIsOne) {
  const auto date = year{2026} / 3 / 6;
  const std::tuple<WallClock, std::int32_t, const char*> cases[] = {
      {{date, 15, 0, 0, 0}, -300, "2026-03-06T15:00:00-05:00"},
      {{date, 9, 5, 7, 0}, 0, "2026-03-06T09:05:07+00:00"},
      {{date, 9, 5, 7, 120'000'000}, -90, "2026-03-06T09:05:07.120-01:30"},
      {{date, 9, 5, 7, 120'500'000}, 330, "2026-03-06T09:05:07.120500+05:30"},
      {{date, 9, 5, 7, 1}, 840, "2026-03-06T09:05:07.000000001+14:00"},
  };
  for (const auto& [wall, offset, expected] : cases) EXPECT_EQ(format_rfc3339(wall, offset), expected);
}

TEST(Rfc3339, WritesInstantsInUtcWithTheFewestFractionDigits) {
  using namespace std::chrono;
  const system_clock::time_point base{seconds{1772442900}};
  const std::pair<system_clock::duration, const char*> cases[] = {
      {nanoseconds{0}, "2026-03-02T09:15:00+00:00"},
      {milliseconds{5}, "2026-03-02T09:15:00.005+00:00"},
      {microseconds{5}, "2026-03-02T09:15:00.000005+00:00"},
      {nanoseconds{5}, "2026-03-02T09:15:00.000000005+00:00"},
      {nanoseconds{123456789}, "2026-03-02T09:15:00.123456789+00:00"},
  };
  for (const auto& [after, expected] : cases) EXPECT_EQ(format_rfc3339_utc(base + after), expected);
  EXPECT_EQ(format_rfc3339_utc(system_clock::time_point{seconds{-1}}), "1969-12-31T23:59:59+00:00");
}

TEST(Rfc3339, ReadsOnlyCompleteDateTimes) {
  const std::pair<const char*, bool> cases[] = {
      {"2026-03-06T15:00:00Z", true},
      {"2026-03-06t15:00:00z", true},
      {"2026-03-06T15:00:00.123456789+05:30", true},
      {"2026-03-06T23:59:59-00:00", true},
      {"2024-02-29T00:00:00Z", true},
      {"2026-03-06T15:00:00.1234567891Z", false},
      {"2026-03-06T15:00:00.Z", false},
      {"2026-03-06T15:00:60Z", false},
      {"2026-03-06T24:00:00Z", false},
      {"2026-02-29T00:00:00Z", false},
      {"2026-13-01T00:00:00Z", false},
      {"2026-03-06T15:00Z", false},
      {"2026-03-06 15:00:00Z", false},
      {"2026-03-06T15:00:00", false},
      {"2026-03-06T15:00:00+0530", false},
      {"2026-03-06T15:00:00+24:00", false},
      {"2026-03-06T15:00:00Z ", false},
      {"+2026-03-06T15:00:00Z", false},
      {"", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(parse_rfc3339(text).has_value(), valid) << text;
}

TEST(Rfc3339, ReadsOffsetAndFraction) {
  const auto parsed = parse_rfc3339("2026-03-06T15:04:05.25-03:30");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->offset_minutes, -210);
  EXPECT_EQ(parsed->wall.nanosecond, 250'000'000u);
  EXPECT_EQ(format_rfc3339(parsed->wall, parsed->offset_minutes), "2026-03-06T15:04:05.250-03:30");
  EXPECT_EQ(parse_rfc3339("2026-03-06T15:04:05-00:00")->offset_minutes, 0);
}

}  // namespace
}  // namespace voro
