#include "scheduling/meeting_time.h"
#include "scheduling/reference_time.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "support/temp_dir.h"

namespace voro::scheduling {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

constexpr auto kMarch5 = sys_days{std::chrono::year{2026} / 3 / 5};
// Thursday 2026-03-05, 16:00 UTC: 11:00 at UTC-05:00.
constexpr auto kNow = kMarch5 + 16h;

struct Row {
  const char* text;
  std::int32_t offset;
  std::optional<std::string> start;
};

void expect_rows(const std::vector<Row>& rows, std::chrono::system_clock::time_point now) {
  for (const auto& row : rows) {
    EXPECT_EQ(parse_meeting_datetime(row.text, row.offset, now), row.start) << row.text << " @ " << row.offset;
    EXPECT_EQ(has_meeting_datetime(row.text, row.offset, now), row.start.has_value()) << row.text;
  }
}

TEST(MeetingTime, ReadsTheRequestsOfTheExampleWeek) {
  expect_rows(
      {
          {"friday 3pm", -300, "2026-03-06T15:00:00-05:00"},
          {"book a call with the client Friday 3pm", -300, "2026-03-06T15:00:00-05:00"},
          // A weekday that is today means today, even past its hour.
          {"thursday 9am", -300, "2026-03-05T09:00:00-05:00"},
          // "month" holds "mon".
          {"call this month at 3pm", -300, "2026-03-09T15:00:00-05:00"},
          {"tomorrow", -300, std::nullopt},
          {"tomorrow at 10:30 a.m.", -300, "2026-03-06T10:30:00-05:00"},
          {"send an invite for tomorrow at 10:30 A.M.", -300, "2026-03-06T10:30:00-05:00"},
          {"today 4 p.m.", -300, "2026-03-05T16:00:00-05:00"},
          {"asap", -300, "2026-03-05T11:00:00-05:00"},
          {"call me now", -300, "2026-03-05T11:00:00-05:00"},
          {"set it up now please", -300, "2026-03-05T11:00:00-05:00"},
          {"now", -300, std::nullopt},
          {"at 3", -300, "2026-03-05T15:00:00-05:00"},
          {"at 10:58", -300, "2026-03-06T10:58:00-05:00"},
          {"at 11:04", -300, "2026-03-06T11:04:00-05:00"},
          {"at 11:05", -300, "2026-03-06T11:05:00-05:00"},
          {"at 11:06", -300, "2026-03-05T11:06:00-05:00"},
          {"jun 3rd at 10am", -300, "2026-06-03T10:00:00-05:00"},
          {"jan 5th 3pm", -300, "2027-01-05T15:00:00-05:00"},
          {"3rd june at 10am", -300, "2026-06-03T10:00:00-05:00"},
          {"sept 9 at 9am", -300, "2026-09-09T09:00:00-05:00"},
          {"3/15 2pm", -300, "2026-03-15T14:00:00-05:00"},
          {"3/15/2026 2pm", -300, "2026-03-15T14:00:00-05:00"},
          // A date that does not exist is left for the user to choose, not moved to another day.
          {"feb 30 3pm", -300, std::nullopt},
          {"2/30 3pm", -300, std::nullopt},
          {"13/5 3pm", -300, std::nullopt},
          {"3pm", -300, "2026-03-05T15:00:00-05:00"},
          {"3pm my time", -300, "2026-03-05T15:00:00-05:00"},
          {"3pm in my time zone", -300, "2026-03-05T15:00:00-05:00"},
          {"3pm local time", -300, "2026-03-05T15:00:00-05:00"},
          {"monday", -300, std::nullopt},
          {"next tuesday", -300, std::nullopt},
      },
      kNow);
}

// A day number beside a month name is the date's, never the clock's.
// A clock without a date must lie more than five minutes ahead: asked at 23:58, midnight is two days on.
TEST(MeetingTime, AClockJustAfterMidnightAskedBeforeItMovesOneMoreDay) {
  const auto late_thursday = kMarch5 + 24h + 4h + 58min;  // Thu 23:58 at UTC-05:00
  expect_rows(
      {
          {"at 12am", -300, "2026-03-07T00:00:00-05:00"},
          {"at 12:03am", -300, "2026-03-07T00:03:00-05:00"},
          {"at 12:04am", -300, "2026-03-06T00:04:00-05:00"},
          {"at 11pm", -300, "2026-03-06T23:00:00-05:00"},
      },
      late_thursday);
}

TEST(MeetingTime, KeepsTheDayNumberOutOfTheClock) {
  expect_rows(
      {
          {"march 15, 2pm", -300, "2026-03-15T14:00:00-05:00"},
          {"march 15 at 2pm", -300, "2026-03-15T14:00:00-05:00"},
          {"march 15 at 3", -300, "2026-03-15T15:00:00-05:00"},
          {"march 15", -300, std::nullopt},
          // Digits that go on as a time are not the day.
          {"15 march 2pm", -300, "2026-03-15T14:00:00-05:00"},
          {"june 10am", -300, "2026-03-06T10:00:00-05:00"},
          {"dec 2pm", -300, "2026-03-05T14:00:00-05:00"},
          {"may 10:30", -300, "2026-03-06T10:30:00-05:00"},
      },
      kNow);
}

// A year after the date is the date's, a month name inside another word is no month, and a number that says how
// long the meeting lasts is no clock.
TEST(MeetingTime, KeepsYearsNamesAndDurationsOutOfTheDateAndClock) {
  expect_rows(
      {
          {"schedule a call with Jane Doe on July 10 2027 at 9:30am", -300, "2027-07-10T09:30:00-05:00"},
          {"schedule a call with Jane Doe on July 10 2028 at 9:30am", -300, "2028-07-10T09:30:00-05:00"},
          {"july 10th, 2027 2pm", -300, "2027-07-10T14:00:00-05:00"},
          {"10 july 2027 at 2pm", -300, "2027-07-10T14:00:00-05:00"},
          {"feb 29 2028 10am", -300, "2028-02-29T10:00:00-05:00"},
          {"feb 29 2027 10am", -300, std::nullopt},  // no such date
          // Not a year from now on: a clock.
          {"july 10 1530", -300, "2026-07-10T15:30:00-05:00"},
          {"july 10 2330", -300, "2026-07-10T23:30:00-05:00"},
          {"schedule a call with Jane Doe on Jan 12 at 4pm", -300, "2027-01-12T16:00:00-05:00"},
          {"call with Decker on dec 3 at 4pm", -300, "2026-12-03T16:00:00-05:00"},
          {"a 15 minute call tomorrow at 3pm", -300, "2026-03-06T15:00:00-05:00"},
          {"book 2 hours tomorrow at 9am", -300, "2026-03-06T09:00:00-05:00"},
          {"a 15 min call tomorrow", -300, std::nullopt},
      },
      kNow);
}

// Dates as people write them, on Thursday 2026-03-05: the day on either side of the month, ordinals, years, ISO and
// month-first numeric dates, a day of the month alone, and "next". A year is never a clock, a month word without a
// day may be a name, and a date that has passed or does not exist is left for the user to choose.
TEST(MeetingTime, ReadsWrittenDates) {
  expect_rows(
      {
          {"schedule a call with Marisol Quint on the 3rd of June 2027 at 9", -300, "2027-06-03T09:00:00-05:00"},
          {"on 3 June 2027 at 9", -300, "2027-06-03T09:00:00-05:00"},
          {"June 3rd, 2027 at 2pm", -300, "2027-06-03T14:00:00-05:00"},
          {"3rd June at 9:30pm", -300, "2026-06-03T21:30:00-05:00"},
          {"Jun 3 at 4pm", -300, "2026-06-03T16:00:00-05:00"},
          {"june the 3rd at 10am", -300, "2026-06-03T10:00:00-05:00"},
          {"with May on May 5 at 10am", -300, "2026-05-05T10:00:00-05:00"},
          {"call April about may 5th, 10am", -300, "2026-05-05T10:00:00-05:00"},
          {"on 2027-06-03 at 9", -300, "2027-06-03T09:00:00-05:00"},
          {"2027-06-03T09:30", -300, "2027-06-03T09:30:00-05:00"},
          {"3/6 at 10am", -300, "2026-03-06T10:00:00-05:00"},  // month first
          {"3/6/27 at 10am", -300, "2027-03-06T10:00:00-05:00"},
          {"on the 3rd at 9", -300, "2026-04-03T09:00:00-05:00"},
          {"on the 31st at 10am", -300, "2026-03-31T10:00:00-05:00"},
          {"friday the 13th at 3pm", -300, "2026-03-13T15:00:00-05:00"},
          {"the 2nd interview friday at 3pm", -300, "2026-03-06T15:00:00-05:00"},
          {"on the 3rd with Dana at 9", -300, "2026-04-03T09:00:00-05:00"},
          {"monday june 8 at 3pm", -300, "2026-06-08T15:00:00-05:00"},
          {"next thursday at 9am", -300, "2026-03-12T09:00:00-05:00"},
          {"next friday at 9am", -300, "2026-03-06T09:00:00-05:00"},
          {"a 1/2 hour call tomorrow at 3", -300, "2026-03-06T15:00:00-05:00"},
          {"the 2027 plan review tomorrow at 3pm", -300, "2026-03-06T15:00:00-05:00"},
          {"tomorrow at 2030", -300, "2026-03-06T20:30:00-05:00"},
          {"june 2027 at 9", -300, std::nullopt},
          {"june 3 2020 at 9", -300, std::nullopt},
          {"2026-03-01 at 9", -300, std::nullopt},
          {"2027-02-30 at 9", -300, std::nullopt},
          {"june 3 2027", -300, std::nullopt},
      },
      kNow);
}

TEST(MeetingTime, ReadsLocalDaysInEveryOffset) {
  expect_rows(
      {
          // 21:30 on Thursday in a half-hour zone.
          {"friday 3pm", 330, "2026-03-06T15:00:00+05:30"},
          {"at 3", 330, "2026-03-06T15:00:00+05:30"},
          {"asap", 330, "2026-03-05T21:30:00+05:30"},
          {"at 21:34", 330, "2026-03-06T21:34:00+05:30"},
          {"at 21:36", 330, "2026-03-05T21:36:00+05:30"},
          // Across the date line the same instant is already Friday (06:00) or still Thursday (04:00).
          {"friday 3pm", 840, "2026-03-06T15:00:00+14:00"},
          {"thursday 9am", 840, "2026-03-12T09:00:00+14:00"},
          {"tomorrow at 10:30 a.m.", 840, "2026-03-07T10:30:00+14:00"},
          {"asap", 840, "2026-03-06T06:00:00+14:00"},
          {"tomorrow 9am", -720, "2026-03-06T09:00:00-12:00"},
          {"thursday 9am", -720, "2026-03-05T09:00:00-12:00"},
          {"at 3", -720, "2026-03-05T15:00:00-12:00"},
          {"friday 3pm", 0, "2026-03-06T15:00:00+00:00"},
          // Out-of-range offsets are read as given and written clamped.
          {"asap", 900, "2026-03-06T07:00:00+14:00"},
          {"friday 3pm", -900, "2026-03-06T15:00:00-12:00"},
      },
      kNow);
}

TEST(MeetingTime, DropsTheSecondsOfNow) {
  EXPECT_EQ(parse_meeting_datetime("asap", -300, kNow + 42s + 500ms), "2026-03-05T11:00:00-05:00");
}

TEST(MeetingTime, RollsPastDatesAndSkipsDatesThatDoNotExist) {
  const auto january_2028 = sys_days{std::chrono::year{2028} / 1 / 10} + 16h;
  const auto march_2028 = sys_days{std::chrono::year{2028} / 3 / 5} + 16h;
  expect_rows({{"feb 29 3pm", -300, "2028-02-29T15:00:00-05:00"}}, january_2028);
  // Rolled to 2029, which has no 29 February.
  expect_rows({{"feb 29 3pm", -300, std::nullopt}}, march_2028);
  // In the last year a meeting may fall in, a date rolled past it is no start.
  const auto late = sys_days{std::chrono::year{2199} / 3 / 1} + 12h;
  expect_rows({{"dec 5th 3pm", 0, "2199-12-05T15:00:00+00:00"}, {"jan 5th 3pm", 0, std::nullopt}}, late);
}

// A date the user names that does not fit what else they wrote gives no time, so the request goes on to proposing
// times rather than booking another day: a weekday that is not that date, a month with no day, a year no meeting
// falls in. A clock written with a leading zero is a 24-hour clock, and minutes told past or to an hour are kept.
TEST(MeetingTime, ReadsWhatTheUserMeantOrNothing) {
  expect_rows(
      {
          {"friday the 13th at 3pm", -300, "2026-03-13T15:00:00-05:00"},
          {"wednesday the 13th at 3pm", -300, std::nullopt},
          {"on Friday, the 13th at 3pm", -300, "2026-03-13T15:00:00-05:00"},
          {"thursday march 20 at 3pm", -300, std::nullopt},
          {"fri march 20 at 3pm", -300, "2026-03-20T15:00:00-05:00"},
          {"tue 3/10 at 10am", -300, "2026-03-10T10:00:00-05:00"},
          {"wed 3/10 at 10am", -300, std::nullopt},
          {"monday 2026-03-09 at 10am", -300, "2026-03-09T10:00:00-05:00"},
          {"sunday 2026-03-09 at 10am", -300, std::nullopt},
          {"call this month on the 13th at 3pm", -300, "2026-03-13T15:00:00-05:00"},
          {"in March at 3pm", -300, std::nullopt},
          {"sometime in may at 10am", -300, std::nullopt},
          {"early june at 10am", -300, std::nullopt},
          {"october at 3pm", -300, std::nullopt},
          {"call with April at 3pm", -300, "2026-03-05T15:00:00-05:00"},
          {"may we talk at 3pm", -300, "2026-03-05T15:00:00-05:00"},
          {"with Jan tomorrow at 3pm", -300, "2026-03-06T15:00:00-05:00"},
          {"on 2027-03-28 at 01:30", -300, "2027-03-28T01:30:00-05:00"},
          {"tomorrow at 07:00", -300, "2026-03-06T07:00:00-05:00"},
          {"tomorrow at 7:00", -300, "2026-03-06T19:00:00-05:00"},
          {"quarter past 4", -300, "2026-03-05T16:15:00-05:00"},
          {"tomorrow at half past 10", -300, "2026-03-06T10:30:00-05:00"},
          {"quarter to 5 pm", -300, "2026-03-05T16:45:00-05:00"},
          {"friday at 20 past 3", -300, "2026-03-06T15:20:00-05:00"},
          {"10 minutes past 9 tomorrow", -300, "2026-03-06T09:10:00-05:00"},
          {"tomorrow from 1 to 2pm", -300, "2026-03-06T13:00:00-05:00"},
          {"12/03/2287 at 9", -300, std::nullopt},
          {"3/12/9999 at 10am", -300, std::nullopt},
          {"on 2263-12-18 at 9", -300, std::nullopt},
          {"12/03/2199 at 9", -300, "2199-12-03T09:00:00-05:00"},
      },
      kNow);
}

// Days told relative to today, and their neighbours, read at one instant that is Thursday 2026-03-05 in New York
// (05:00), London (10:00), Kolkata (15:30) and Sydney (21:00). A phrase that moves the day in a way the reader does
// not follow gives no time, so the request goes on to proposing times rather than booking another day.
TEST(MeetingTime, ReadsDaysToldRelativeToTodayInEveryZone) {
  struct RelativeRow {
    const char* text;
    const char* date;  // local; null: no time
    const char* clock;
  };
  const RelativeRow rows[] = {
      {"schedule a call with Jane Doe in 3 days at 10am", "2026-03-08", "10:00"},
      {"in three days at 10am", "2026-03-08", "10:00"},
      {"in 3 days' time at 10am", "2026-03-08", "10:00"},
      {"in a day at 10", "2026-03-06", "10:00"},
      {"in 1 day at 10", "2026-03-06", "10:00"},
      {"in two weeks at 10", "2026-03-19", "10:00"},
      {"in a week at 2pm", "2026-03-12", "14:00"},
      {"in a fortnight at 10", "2026-03-19", "10:00"},
      {"in twenty-one days at 10", "2026-03-26", "10:00"},
      {"3 days from now at 10am", "2026-03-08", "10:00"},
      {"a week from now at 10", "2026-03-12", "10:00"},
      {"two weeks from today at 10", "2026-03-19", "10:00"},
      {"a week from tomorrow at 10", "2026-03-13", "10:00"},
      {"a week from Friday at 10", "2026-03-13", "10:00"},
      {"in a week from friday at 10", "2026-03-13", "10:00"},
      {"two weeks from Monday at 10", "2026-03-23", "10:00"},
      {"a week after monday at 10", "2026-03-16", "10:00"},
      {"a week on friday at 10", "2026-03-13", "10:00"},
      {"Friday week at 10", "2026-03-13", "10:00"},
      {"thursday week at 10", "2026-03-12", "10:00"},
      {"the Friday after next at 10", "2026-03-13", "10:00"},
      {"thursday after next at 10", "2026-03-19", "10:00"},
      {"the day after tomorrow at 10", "2026-03-07", "10:00"},
      {"day after tomorrow at 3pm", "2026-03-07", "15:00"},
      {"tuesday next week at 10", "2026-03-10", "10:00"},
      {"next week on friday at 10", "2026-03-13", "10:00"},
      {"friday of next week at 10", "2026-03-13", "10:00"},
      {"friday this week at 10", "2026-03-06", "10:00"},
      {"Monique in 3 days at 10", "2026-03-08", "10:00"},
      // Neighbours: a weekday, "next", "tomorrow" and words that only look like a relative day.
      {"friday at 10", "2026-03-06", "10:00"},
      {"next friday at 10", "2026-03-06", "10:00"},
      {"next thursday at 10", "2026-03-12", "10:00"},
      {"tomorrow at 10", "2026-03-06", "10:00"},
      {"later today at 10pm", "2026-03-05", "22:00"},
      {"the friday weekly sync at 10", "2026-03-06", "10:00"},
      {"after the demo on friday at 10", "2026-03-06", "10:00"},
      {"call this month at 3pm", "2026-03-09", "15:00"},
      // Minutes past and to the hour, in words and digits.
      {"ten past 9 tomorrow", "2026-03-06", "09:10"},
      {"ten past nine tomorrow", "2026-03-06", "09:10"},
      {"twenty-five past 10 tomorrow", "2026-03-06", "10:25"},
      {"twenty to five tomorrow", "2026-03-06", "16:40"},
      {"five to 6pm tomorrow", "2026-03-06", "17:55"},
      {"10 minutes to 5 tomorrow", "2026-03-06", "16:50"},
      {"quarter to 10 tomorrow", "2026-03-06", "09:45"},
      {"half past ten on friday", "2026-03-06", "10:30"},
      {"tomorrow at ten", "2026-03-06", "10:00"},
      {"tomorrow at nine am", "2026-03-06", "09:00"},
      {"three o'clock tomorrow", "2026-03-06", "15:00"},
      {"tomorrow from ten to eleven", "2026-03-06", "10:00"},
      {"tomorrow between two and three pm", "2026-03-06", "14:00"},
      {"a ten minute call tomorrow at 3", "2026-03-06", "15:00"},
      {"tomorrow from 1 to 2pm", "2026-03-06", "13:00"},
      // Phrases that move the day in a way not read, and relative days beside another day.
      {"next week at 10", nullptr, nullptr},
      {"early next week at 10", nullptr, nullptr},
      {"this week at 10", nullptr, nullptr},
      {"later this week at 10", nullptr, nullptr},
      {"this weekend at 10", nullptr, nullptr},
      {"in a few days at 10", nullptr, nullptr},
      {"in a couple of days at 10", nullptr, nullptr},
      {"in 3 business days at 10", nullptr, nullptr},
      {"3 days later at 10", nullptr, nullptr},
      {"the day after friday at 10", nullptr, nullptr},
      {"the friday after at 10", nullptr, nullptr},
      {"the following monday at 10", nullptr, nullptr},
      {"a week from next friday at 10", nullptr, nullptr},
      {"the week after next at 10", nullptr, nullptr},
      {"next month at 10", nullptr, nullptr},
      {"in a month at 10", nullptr, nullptr},
      {"next year on march 20 at 10", nullptr, nullptr},
      {"last friday at 10", nullptr, nullptr},
      {"in two weeks on monday at 10", nullptr, nullptr},
      {"in 3 days tomorrow at 10", nullptr, nullptr},
      {"in 3 weeks on march 20 at 10", nullptr, nullptr},
      {"tuesday this week at 10", nullptr, nullptr},  // passed
      {"in 3 days", nullptr, nullptr},               // no time of day
      {"a week from friday", nullptr, nullptr},
  };
  const auto thursday = kMarch5 + 10h;
  const std::pair<std::int32_t, const char*> zones[] = {{-300, "-05:00"}, {0, "+00:00"}, {330, "+05:30"},
                                                        {660, "+11:00"}};
  for (const auto& [offset, written] : zones) {
    for (const auto& row : rows) {
      const std::optional<std::string> expected =
          row.date ? std::optional<std::string>(fmt::format("{}T{}:00{}", row.date, row.clock, written)) : std::nullopt;
      EXPECT_EQ(parse_meeting_datetime(row.text, offset, thursday), expected) << row.text << " @ " << offset;
    }
  }
}

TEST(MeetingTime, NeverFailsOnOddText) {
  expect_rows(
      {
          {"", -300, std::nullopt},
          {"   \t\n ", -300, std::nullopt},
          {"?!.,;:/", -300, std::nullopt},
          {"🙂🙂 📅", -300, std::nullopt},
          {"明天 3pm", -300, "2026-03-05T15:00:00-05:00"},
          {"пятница 3pm 🙂", -300, "2026-03-05T15:00:00-05:00"},
          {"\xff\xfe 3pm", -300, "2026-03-05T15:00:00-05:00"},
          {"/ 3pm", -300, "2026-03-05T15:00:00-05:00"},
          {"99999999999/1 3pm", -300, "2026-03-05T15:00:00-05:00"},
          {"dec 99999999999 3pm", -300, "2026-03-05T15:00:00-05:00"},
          {"friday 99999999999:00", -300, std::nullopt},
      },
      kNow);
}

// An offset of thousands of years puts local today outside the years a meeting may fall in: no start, no overflow.
TEST(MeetingTime, SurvivesOffsetsFarOutOfRange) {
  EXPECT_EQ(parse_meeting_datetime("friday 3pm", INT32_MAX, kNow), std::nullopt);
  EXPECT_EQ(parse_meeting_datetime("at 3", INT32_MIN, kNow), std::nullopt);
  EXPECT_TRUE(parse_meeting_datetime("at 3", 60 * 24 * 365, kNow).value_or("").ends_with("T15:00:00+14:00"));
}

TEST(MeetingTime, ReadsClockTokens) {
  const std::pair<const char*, std::optional<TimeOfDay>> cases[] = {
      {"12am", TimeOfDay{0, 0}},   {"12pm", TimeOfDay{12, 0}},  {"0930", TimeOfDay{9, 30}},
      {"930am", TimeOfDay{9, 30}}, {"2p", TimeOfDay{14, 0}},    {"13pm", TimeOfDay{13, 0}},
      {"11a", TimeOfDay{11, 0}},   {"3", TimeOfDay{15, 0}},     {"0", TimeOfDay{0, 0}},
      {"8", TimeOfDay{8, 0}},      {"1530", TimeOfDay{15, 30}}, {"700", TimeOfDay{19, 0}},
      {"10:30", TimeOfDay{10, 30}}, {"+3pm", TimeOfDay{15, 0}}, {"3:+05", TimeOfDay{15, 5}},
      {"10:30PM", TimeOfDay{22, 30}}, {"01:30", TimeOfDay{1, 30}}, {"0130", TimeOfDay{1, 30}},
      {"07", TimeOfDay{7, 0}},     {"1:30", TimeOfDay{13, 30}},
      {"25:00", std::nullopt},     {"3:75", std::nullopt},      {"999", std::nullopt},
      {"12345", std::nullopt},     {"pm", std::nullopt},        {"a", std::nullopt},
      {"10:30:00", std::nullopt},  {":30", std::nullopt},       {"3rd", std::nullopt},
      {"3/15", std::nullopt},      {"", std::nullopt},          {"++3", std::nullopt},
  };
  for (const auto& [token, clock] : cases) EXPECT_EQ(parse_clock_token(token), clock) << token;
}

TEST(MeetingTime, FindsTheClockInText) {
  const std::pair<const char*, std::optional<TimeOfDay>> cases[] = {
      {"at 3 pm", TimeOfDay{15, 0}},
      {"at 10:30 a.m.", TimeOfDay{10, 30}},
      {"at 9 P.M. sharp", TimeOfDay{21, 0}},
      {"at 4,tomorrow", TimeOfDay{16, 0}},
      // The first readable token wins; a day number is such a token.
      {"march 15 at 2pm", TimeOfDay{15, 0}},
      {"march 15, 2pm", TimeOfDay{13, 52}},
      // With no readable token, the text without white space is tried as one token.
      {"2: 30", TimeOfDay{14, 30}},
      {"at quarter past 4", TimeOfDay{16, 15}},
      {"half past 12", TimeOfDay{12, 30}},
      {"quarter to 1", TimeOfDay{12, 45}},
      {"quarter to 12am", TimeOfDay{23, 45}},
      {"half to 5", TimeOfDay{17, 0}},
      {"5 to 6pm", TimeOfDay{17, 0}},
      {"lunch", std::nullopt},
  };
  for (const auto& [text, clock] : cases) EXPECT_EQ(parse_clock_from_text(text), clock) << text;
}

TEST(MeetingTime, ReadsTheLeadingDay) {
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"5th at 3pm", 5u},  {"  12 ", 12u},     {"31", 31u},          {"on 5", std::nullopt},
      {"0", std::nullopt}, {"32", std::nullopt}, {"", std::nullopt}, {"99999999999", std::nullopt},
  };
  for (const auto& [text, day] : cases) EXPECT_EQ(parse_day_token(text), day) << text;
}

TEST(MeetingTime, AnchorsUtcStartsInTheUsersOffset) {
  const std::tuple<const char*, std::int32_t, const char*> cases[] = {
      {"2026-03-06T15:00:00Z", 0, "2026-03-06T15:00:00Z"},
      {" 2026-03-06T15:00:00Z\n", 0, "2026-03-06T15:00:00Z"},
      {"2026-03-06T15:00:00Z", -300, "2026-03-06T15:00:00-05:00"},
      {"2026-03-06T15:00:00Z", 330, "2026-03-06T15:00:00+05:30"},
      {"2026-03-06T15:00:00Z", 900, "2026-03-06T15:00:00+14:00"},
      {"2026-03-06T15:00:00Z", -800, "2026-03-06T15:00:00-12:00"},
      {" 2026-03-06T15:00:00+00:00 ", 60, "2026-03-06T15:00:00+01:00"},
      {"2026-03-06t15:00:00.5z", -300, "2026-03-06T15:00:00.500-05:00"},
      {"2026-03-06T15:00:00.000123Z", 60, "2026-03-06T15:00:00.000123+01:00"},
      {"2026-03-06T15:00:00.000000000Z", 60, "2026-03-06T15:00:00+01:00"},
      {"2026-03-06T15:00:00-00:00", 60, "2026-03-06T15:00:00+01:00"},
      {"2026-03-06T15:00:00+01:00", -300, "2026-03-06T15:00:00+01:00"},
      {"2026-03-06 15:00:00Z", 60, "2026-03-06 15:00:00Z"},
      {"2026-02-30T15:00:00Z", 60, "2026-02-30T15:00:00Z"},
      {"tomorrow 3pm", 60, "tomorrow 3pm"},
      {"   ", -300, ""},
      {"", 60, ""},
  };
  for (const auto& [text, offset, expected] : cases) {
    EXPECT_EQ(anchor_wall_clock_rfc3339(text, fixed_offset(offset)), expected) << text << " @ " << offset;
    EXPECT_EQ(normalize_calendar_start_iso(text, fixed_offset(offset)), expected) << text << " @ " << offset;
  }
}

// A start asked for in one season and held in the other is written in the offset of its own date.
TEST(MeetingTime, WritesAStartInTheOffsetOfItsDateAcrossDaylightSaving) {
  voro::testing::ScopedTimeZone new_york("EST5EDT,M3.2.0,M11.1.0");
  const auto winter = sys_days{std::chrono::year{2027} / 1 / 15} + 17h;  // 12:00 EST
  const auto summer = sys_days{std::chrono::year{2027} / 7 / 15} + 16h;  // 12:00 EDT
  const std::tuple<const char*, std::chrono::system_clock::time_point, std::int32_t, const char*> cases[] = {
      {"jul 10 at 9:30am", winter, -300, "2027-07-10T09:30:00-04:00"},
      {"tomorrow at 10am", winter, -300, "2027-01-16T10:00:00-05:00"},
      {"jan 10 at 9:30am", summer, -240, "2028-01-10T09:30:00-05:00"},
      {"asap", summer, -240, "2027-07-15T12:00:00-04:00"},
  };
  for (const auto& [text, now, offset, expected] : cases) {
    EXPECT_EQ(parse_meeting_datetime(text, offset, now, local_utc_offset_minutes), expected) << text;
  }
}

// Each start takes the offset of its own date, whichever season the machine is in when it is anchored.
TEST(MeetingTime, AnchorsEachStartWithTheOffsetOfItsDateAcrossDaylightSaving) {
  voro::testing::ScopedTimeZone new_york("EST5EDT,M3.2.0,M11.1.0");
  const std::pair<const char*, const char*> cases[] = {
      {"2027-07-10T09:30:00Z", "2027-07-10T09:30:00-04:00"},  // summer
      {"2027-01-10T09:30:00Z", "2027-01-10T09:30:00-05:00"},  // winter
      {"2027-03-14T01:59:00Z", "2027-03-14T01:59:00-05:00"},  // the minute before clocks go forward
      {"2027-03-14T03:00:00Z", "2027-03-14T03:00:00-04:00"},  // the first hour after
      {"2027-11-07T02:30:00Z", "2027-11-07T02:30:00-05:00"},  // after clocks went back
      {"2027-07-10T09:30:00-07:00", "2027-07-10T09:30:00-07:00"},  // an offset of its own stays
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(anchor_wall_clock_rfc3339(text, local_utc_offset_minutes), expected) << text;
  }
}

// A wall-clock time the clocks skip moves forward past the change and one they show twice is the first of the two,
// whether it is anchored or read from a request, in zones with half and three-quarter hour offsets and southern
// summer time. The page reads typed times by the same rule.
TEST(MeetingTime, MovesSkippedTimesForwardAndTakesTheFirstOfRepeatedOnesInEveryZone) {
  struct ZoneRow {
    const char* zone;
    const char* wall;  // as a UTC start
    const char* booked;
  };
  const ZoneRow rows[] = {
      {"America/Santiago", "2027-09-05T00:15:00Z", "2027-09-05T01:15:00-03:00"},  // skipped
      {"America/Santiago", "2027-04-03T23:30:00Z", "2027-04-03T23:30:00-03:00"},  // shown twice
      {"America/Santiago", "2027-04-05T10:00:00Z", "2027-04-05T10:00:00-04:00"},
      {"Australia/Adelaide", "2027-10-03T02:30:00Z", "2027-10-03T03:30:00+10:30"},
      {"Australia/Adelaide", "2027-04-04T02:30:00Z", "2027-04-04T02:30:00+10:30"},
      {"Australia/Adelaide", "2027-07-01T09:00:00Z", "2027-07-01T09:00:00+09:30"},
      {"Pacific/Chatham", "2027-09-26T02:50:00Z", "2027-09-26T03:50:00+13:45"},
      {"Pacific/Chatham", "2027-04-04T03:15:00Z", "2027-04-04T03:15:00+13:45"},
      {"Pacific/Chatham", "2027-07-01T09:00:00Z", "2027-07-01T09:00:00+12:45"},
      {"Africa/Casablanca", "2027-03-14T02:30:00Z", "2027-03-14T03:30:00+01:00"},
      {"Africa/Casablanca", "2027-02-07T02:30:00Z", "2027-02-07T02:30:00+01:00"},
      {"Africa/Casablanca", "2027-02-20T10:00:00Z", "2027-02-20T10:00:00Z"},  // +00:00 then: left as it is
      {"Asia/Tehran", "2027-03-22T00:30:00Z", "2027-03-22T00:30:00+03:30"},
      {"Australia/Lord_Howe", "2027-10-03T02:15:00Z", "2027-10-03T02:45:00+11:00"},  // a 30-minute change
      {"Australia/Lord_Howe", "2027-04-04T01:45:00Z", "2027-04-04T01:45:00+11:00"},
      {"Pacific/Auckland", "2027-09-26T02:30:00Z", "2027-09-26T03:30:00+13:00"},
      {"Pacific/Auckland", "2027-04-04T02:30:00Z", "2027-04-04T02:30:00+13:00"},
      {"America/Havana", "2027-03-14T00:30:00Z", "2027-03-14T01:30:00-04:00"},  // the change is at midnight
      {"America/Havana", "2027-11-07T00:30:00Z", "2027-11-07T00:30:00-04:00"},
      {"Europe/Dublin", "2027-03-28T01:30:00Z", "2027-03-28T02:30:00+01:00"},
      {"Europe/Dublin", "2027-10-31T01:30:00Z", "2027-10-31T01:30:00+01:00"},
  };
  for (const auto& row : rows) {
    voro::testing::ScopedTimeZone zone(row.zone);
    EXPECT_EQ(anchor_wall_clock_rfc3339(row.wall, local_utc_offset_minutes), row.booked) << row.zone << " " << row.wall;
  }

  // Asked in January for the night the clocks go forward.
  const auto january = sys_days{std::chrono::year{2027} / 1 / 15} + 12h;
  const std::tuple<const char*, const char*, const char*> requests[] = {
      {"America/Santiago", "sep 5 at 12:15am", "2027-09-05T01:15:00-03:00"},
      {"Australia/Adelaide", "oct 3rd at 2:30am", "2027-10-03T03:30:00+10:30"},
      {"Pacific/Chatham", "the 26th of september at 2:50am", "2027-09-26T03:50:00+13:45"},
      {"America/Havana", "march 14 at 12:30am", "2027-03-14T01:30:00-04:00"},
  };
  for (const auto& [zone_name, text, expected] : requests) {
    voro::testing::ScopedTimeZone zone(zone_name);
    EXPECT_EQ(parse_meeting_datetime(text, local_utc_offset_minutes(january), january, local_utc_offset_minutes),
              expected)
        << zone_name << " " << text;
  }
}

}  // namespace
}  // namespace voro::scheduling
