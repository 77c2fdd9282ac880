#include "base/time_zone_label.h"

#include <gtest/gtest.h>

#include <ctime>
#include <tuple>
#include <vector>

#include "support/temp_dir.h"

namespace voro {
namespace {

std::optional<std::string> no_date() { return std::nullopt; }

// Offsets that are not whole hours keep their minutes, in both seasons of the zones that have them: Kolkata,
// Kathmandu, St John's (-3:30 and -2:30), Lord Howe (+10:30 and +11), Chatham (+12:45 and +13:45).
TEST(TimeZoneLabel, OffsetTable) {
  const std::pair<long, const char*> cases[] = {
      {0, "UTC"},           {-480, "PT"},         {-420, "MT"},         {-360, "CT"},       {-300, "ET"},
      {-240, "ET"},         {240, "UTC+4"},       {-180, "UTC-3"},      {330, "UTC+5:30"},  {345, "UTC+5:45"},
      {-210, "UTC-3:30"},   {-150, "UTC-2:30"},   {630, "UTC+10:30"},   {660, "UTC+11"},    {765, "UTC+12:45"},
      {825, "UTC+13:45"},   {45, "UTC+0:45"},     {-30, "UTC-0:30"},
  };
  for (const auto& [minutes, label] : cases) EXPECT_EQ(tz_label_for_offset(minutes), label) << minutes;
}

// A label read back gives the offset it was written for; a zone name that may stand for either season gives none.
TEST(TimeZoneLabel, OffsetStatedAtTheEnd) {
  for (const long minutes : {0L, -180L, -240L, 345L, -210L, 630L, 765L, 825L, 45L, -30L, 840L, -720L}) {
    EXPECT_EQ(offset_stated_by_label("Mon Apr 5, 10:00 AM " + tz_label_in_other_season(std::nullopt, minutes)),
              minutes);
  }
  const std::pair<const char*, std::optional<long>> cases[] = {
      {"Tomorrow 14:00 UTC", 0},   {"UTC-4", -240},           {"10:00 GMT ", 0},        {"10:00 ET", std::nullopt},
      {"10:00 ACDT", std::nullopt}, {"10:00 XUTC+4", std::nullopt}, {"UTC+4 10:00", std::nullopt},
      {"10:00 UTC+25", std::nullopt}, {"10:00 UTC+5:75", std::nullopt}, {"10:00 UTC+5:3", std::nullopt},
      {"10:00 UTC+", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [label, minutes] : cases) EXPECT_EQ(offset_stated_by_label(label), minutes) << label;
}

// A zone name is followed by its offset, so the label alone names the instant; a label that states it stays.
TEST(TimeZoneLabel, LabelsStateTheirOffset) {
  const std::tuple<const char*, long, const char*> cases[] = {
      {"NZST", 720, "NZST (UTC+12)"},     {" BST ", 60, "BST (UTC+1)"},      {"CEST", 120, "CEST (UTC+2)"},
      {"ET", -300, "ET (UTC-5)"},         {"ACST", 570, "ACST (UTC+9:30)"},  {"WET", 0, "WET (UTC)"},
      {"UTC+5:45", 345, "UTC+5:45"},      {"UTC", 0, "UTC"},                 {"GMT", 0, "GMT"},
      {"UTC+1", 120, "UTC+1 (UTC+2)"},    {"", -240, "UTC-4"},
  };
  for (const auto& [zone, minutes, label] : cases) {
    EXPECT_EQ(label_stating_offset(zone, minutes), label) << zone;
    EXPECT_EQ(offset_stated_by_label(std::string("Mon Apr 5, 10:00 AM ") + label), minutes) << label;
  }
  for (const char* unread : {"10:00 ()", "10:00 (NZST)", "10:00 - 11:00", "10:00-11:00"}) {
    EXPECT_EQ(offset_stated_by_label(unread), std::nullopt) << unread;
  }
}

// Every way a label may write its offset, after the time and its zone's letters, reads as that offset; the letters
// of a zone are kept for the reader that knows where the proposal was written.
TEST(TimeZoneLabel, ReadsEveryWrittenOffsetForm) {
  struct Row {
    const char* label;
    std::optional<long> offset;
    std::optional<std::string> letters;
  };
  const Row rows[] = {
      {"Fri Nov 5 10:00 AM EDT (GMT-4)", -240, "EDT"},
      {"Fri Nov 5 10:00 AM EDT (UTC-4)", -240, "EDT"},
      {"Fri Nov 5 10:00 AM GMT-4", -240, std::nullopt},
      {"Fri Nov 5 10:00 AM gmt-4", -240, std::nullopt},
      {"Fri Nov 5 10:00 AM utc-4", -240, std::nullopt},
      {"Fri Nov 5 10:00 AM UTC \u22125", -300, std::nullopt},     // a Unicode minus, a blank before it
      {"Fri Nov 5 10:00 AM UTC\u22125", -300, std::nullopt},
      {"Fri Nov 5 10:00 AM UTC \u2013 5", -300, std::nullopt},    // an en dash, blanks around it
      {"Fri Nov 5 10:00 AM UTC - 5", -300, std::nullopt},
      {"Fri Nov 5 10:00 AM UTC-05:00", -300, std::nullopt},
      {"Fri Nov 5 10:00 AM UTC-0500", -300, std::nullopt},
      {"Fri Nov 5 10:00 AM EST -0500", -300, "EST"},
      {"Fri Nov 5 10:00 AM -0500", -300, std::nullopt},
      {"Fri Nov 5 10:00 AM -05:00", -300, std::nullopt},
      {"Fri Nov 5 3:30 PM IST +05:30", 330, "IST"},
      {"Fri Nov 5 3:30 PM (+05:30)", 330, std::nullopt},
      {"Fri Nov 5 3:30 PM [GMT+5:30]", 330, std::nullopt},
      {"Fri Nov 5 3:30 PM {UTC+0530}", 330, std::nullopt},
      {"Fri Nov 5 3:30 PM <utc+05:30>", 330, std::nullopt},
      {"Fri Nov 5 9:00 PM AEDT, UTC+11", 660, "AEDT"},
      {"Fri Nov 5 9:00 PM AEDT / GMT+11:00", 660, "AEDT"},
      {"Fri Nov 5 10:00 AM (GMT-04:00) ET", -240, "ET"},
      {"10:00 UTC - (UTC-4)", -240, std::nullopt},  // a sign alone takes only digits after it
      {"10:00 (UTC+4", 240, std::nullopt},
      {"10:00 UTC+4)", 240, std::nullopt},
      {"10:00 a.m. GMT", 0, std::nullopt},
      {"10:00 gmt", 0, std::nullopt},
      {"Fri Nov 5 10:00 AM EDT", std::nullopt, "EDT"},
      {"Fri Nov 5 10:00 AM (EDT)", std::nullopt, "EDT"},
      {"Fri Nov 5 10:00 AM ET.", std::nullopt, "ET"},
      {"Tue", std::nullopt, std::nullopt},
      {"Fri Nov 5 10:00 AM Eastern", std::nullopt, std::nullopt},
      {"Fri Nov 5 10:00 AM", std::nullopt, std::nullopt},
      {"UTC+4 10:00", std::nullopt, std::nullopt},
      {"10:00 UTC+15", std::nullopt, std::nullopt},
      {"10:00 UTC-14:01", std::nullopt, std::nullopt},
      {"10:00 UTC+5:3", std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    const LabelZone zone = label_zone(row.label);
    EXPECT_EQ(zone.offset_minutes, row.offset) << row.label;
    EXPECT_EQ(zone.letters, row.letters) << row.label;
  }
}

// Letters stand for one offset, for both seasons of a zone, or for zones far apart; unknown letters for none.
TEST(TimeZoneLabel, LettersAndTheOffsetsTheyStandFor) {
  const std::pair<const char*, std::vector<long>> rows[] = {
      {"EDT", {-240}}, {"EST", {-300}},        {"AEDT", {660}},      {"NZST", {720}},
      {"ET", {-300, -240}}, {"IST", {330, 60, 120}}, {"CST", {-360, 480}}, {"XYZ", {}},
  };
  for (const auto& [letters, offsets] : rows) EXPECT_EQ(offsets_named_by_letters(letters), offsets) << letters;
}

TEST(TimeZoneLabel, TakesTheFirstUsableAbbreviation) {
  EXPECT_EQ(choose_tz_label(std::string(" CET \n"), no_date, 3600), "CET");
  EXPECT_EQ(choose_tz_label(std::string("+04"), [] { return std::optional<std::string>("GST\n"); }, 14400), "GST");
  EXPECT_EQ(choose_tz_label(std::string("+0530"), [] { return std::optional<std::string>("+0530\n"); }, 19800),
            "UTC+5:30");
  EXPECT_EQ(choose_tz_label(std::string("TOOLONG"), no_date, -8 * 3600), "PT");
  EXPECT_EQ(choose_tz_label(std::nullopt, no_date, 0), "UTC");
}

TEST(TimeZoneLabel, ReadsTheProcessZone) {
  const std::pair<const char*, const char*> zones[] = {
      {"<+04>-4", "UTC+4"}, {"<+0530>-5:30", "UTC+5:30"}, {"<-03>3", "UTC-3"}, {"UTC0", "UTC"}, {"PST8", "PST"},
      {"Asia/Kathmandu", "UTC+5:45"},
  };
  for (const auto& [zone, label] : zones) {
    testing::ScopedEnv tz("TZ", std::string(zone));
    EXPECT_EQ(local_tz_label(), label) << zone;
  }
}

}  // namespace
}  // namespace voro
