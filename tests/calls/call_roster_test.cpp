#include "calls/call_roster.h"

#include <gtest/gtest.h>

namespace voro::calls {
namespace {

TEST(CallIdentityTest, NamesFromTitles) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Jane Doe | Zoom Meeting", "Jane Doe"},
      {"call jane Doe", std::nullopt},
      {"Youssef Amrani", std::nullopt},  // contains "you"
      {"Dr. Maria Lopez", "Dr. Maria Lopez"},
      {"  (Jane   Doe) - FaceTime", "Jane Doe"},
      {"\u2014Jane Doe\u2014 \u2013 Phone", "Jane Doe"},
      {"Jane Doe2", std::nullopt},
      {"jane@example.com", std::nullopt},
      {"\u00C9mile Zola", std::nullopt},
      {"A B C D E", std::nullopt},
  };
  for (const auto& [title, expected] : cases) {
    EXPECT_EQ(current_call_identity(std::string(title)).display_name, expected) << title;
  }
  EXPECT_EQ(current_call_identity(std::nullopt), CallIdentity{});
}

TEST(CallIdentityTest, TelephoneNumbersFromTitles) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"+1 (415) 555-0100", "+14155550100"},
      {"Call from 415.555.0100", "4155550100"},
      {"Meeting ID: 123 4567 8901", std::nullopt},
      {"Room 4 ext 12345678", std::nullopt},
      {"55 0100", std::nullopt},
      {"555 0100 1", "55501001"},
      {"123 4567", "1234567"},
      {"123 456", std::nullopt},
      {"1234567890123456\n555 1234", "5551234"},
      {"12+3456789", "3456789"},
      {"abc+1 555 1234", "+15551234"},
      {"x12345678y", "12345678"},
      {"555\u00A0123\u20114567", "5551234567"},
  };
  for (const auto& [title, expected] : cases) {
    EXPECT_EQ(current_call_identity(std::string(title)).phone_number, expected) << title;
  }
}

TEST(CallIdentityTest, HostileTitlesGiveAnswersWithoutFailing) {
  std::string title(10'000, 'A');
  title += "\x01\x02\xff\xfe | Jane Doe\r\n\x7f";
  EXPECT_EQ(current_call_identity(title).display_name, "Jane Doe");
  EXPECT_EQ(current_call_identity(std::string(10'000, '9')).phone_number, std::nullopt);
}

TEST(CandidateNamesTest, TitleAndMeetingCapturesGiveSortedUniqueNames) {
  const CaptureHistory history = [](std::size_t limit) -> Result<std::vector<RosterCapture>, std::string> {
    EXPECT_EQ(limit, 8U);
    return std::vector<RosterCapture>{
        {"zoom.us", "Zoom Meeting", std::string("Jane Doe\nMute\nBob Stone, Ann Lee")},
        {"Notes", "Jane Doe - Carl Marx", std::nullopt},  // not a meeting window
        {"Google Chrome", "Jane Doe \u2022 Ann Lee", std::nullopt},
    };
  };
  EXPECT_EQ(current_call_candidate_names(std::string("Weekly sync | Jane Doe"), history),
            (std::vector<std::string>{"Ann Lee", "Bob Stone", "Jane Doe"}));

  const CaptureHistory failing = [](std::size_t) -> Result<std::vector<RosterCapture>, std::string> {
    return err(std::string("database locked"));
  };
  EXPECT_EQ(current_call_candidate_names(std::string("Ann Lee"), failing), (std::vector<std::string>{"Ann Lee"}));
  EXPECT_TRUE(current_call_candidate_names(std::nullopt, failing).empty());
}

TEST(AccessibilityDumpTest, PicksTheProcessListAndReportsMissingText) {
  std::string script;
  const ScriptRunner runner = [&](const std::string& text) -> std::optional<std::string> {
    script = text;
    return std::string("  Jane Doe\n");
  };
  const auto dumped = dump_meeting_accessibility_tree("Teams", runner);
  ASSERT_TRUE(dumped.ok());
  EXPECT_EQ(dumped.value(), "Jane Doe");
  EXPECT_NE(script.find(R"({"Microsoft Teams", "MSTeams", "Google Chrome", "Microsoft Edge", "Arc", "Brave Browser"})"),
            std::string::npos);

  const auto unknown = dump_meeting_accessibility_tree("webex", runner);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "no accessibility text available for webex");

  const ScriptRunner failing = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  EXPECT_EQ(dump_meeting_accessibility_tree("ZOOM", failing).error(), "no accessibility text available for ZOOM");
  const ScriptRunner blank = [](const std::string&) -> std::optional<std::string> { return std::string(" \n"); };
  EXPECT_FALSE(dump_meeting_accessibility_tree("meet", blank).ok());
}

}  // namespace
}  // namespace voro::calls
