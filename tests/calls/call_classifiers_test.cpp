#include "calls/call_classifiers.h"

#include <gtest/gtest.h>

namespace voro::calls {
namespace {

template <class Rule>
void expect_table(Rule rule, std::initializer_list<std::pair<const char*, bool>> cases) {
  for (const auto& [text, expected] : cases) EXPECT_EQ(rule(text), expected) << "'" << text << "'";
}

TEST(CallClassifiersTest, MeetCodes) {
  expect_table(meet_code_matches, {{"abc-defg-hij", true},
                                   {"abc-defg-hi", false},
                                   {"ABC-DEFG-HIJ", false},
                                   {"abc-defg-hij-klm", false},
                                   {"ab1-defg-hij", false},
                                   {"", false},
                                   {"--", false}});
}

TEST(CallClassifiersTest, ZoomUrls) {
  expect_table(zoom_url_is_active_call, {{"https://zoom.us/j/123456789?pwd=x", true},
                                         {"https://zoom.us/j/12345678?pwd=x", false},
                                         {"https://zoom.us/wc/1234567890/join", true},
                                         {"https://zoom.us/wc/1234567890/leave", false},
                                         {"https://zoom.us/wc/1234567890", true},
                                         {"https://zoom.us/wc/join/12345678901", true},
                                         {"https://zoom.us/wc/join", false},
                                         {"https://zoom.us/wc/abcdefghij/join", false},
                                         {"https://zoom.us/wc/", false},
                                         {"  HTTPS://ZOOM.US/J/123456789  ", true},
                                         {"https://us02web.zoom.us/s/987654321", true},
                                         {"https://zoom.us/profile", false}});
}

TEST(CallClassifiersTest, ZoomTitles) {
  expect_table(zoom_title_is_bare_lobby, {{"  Zoom Workplace ", true}, {"", true}, {"Zoom Meeting", false}});
  expect_table(zoom_window_title_is_active_call, {{"Zoom Meeting", true},
                                                  {"Meetings - Zoom Workplace", false},
                                                  {"Weekly sync - Zoom", true},
                                                  {"Zoom Workplace", false},
                                                  {"Personal Meeting Room", true},
                                                  {"Zoom", false},
                                                  {"Notes | zoom workplace", true}});
}

TEST(CallClassifiersTest, MeetTabsAndTitles) {
  expect_table(meet_tab_url_is_call, {{"https://meet.google.com/abc-defg-hij?authuser=0", true},
                                      {"https://meet.google.com:443/abc-defg-hij", true},
                                      {"https://meet.google.com//abc-defg-hij/", true},
                                      {"https://meet.google.com/landing", false},
                                      {"https://MEET.GOOGLE.COM/ABC-DEFG-HIJ", true},
                                      {"   ", false},
                                      {"https://example.com/abc-defg-hij", false}});
  expect_table(meet_window_title_is_call, {{"Meet - abc-defg-hij", true},
                                           {"Meet", false},
                                           {"You left the meeting - Google Meet", false},
                                           {"Meet - ABC-DEFG-HIJ", false},
                                           {"Design review - Google Meet", true},
                                           {"google meet", false},
                                           {"\u00e9abc-defg-hij\u00e9", true},
                                           {"", false}});
}

TEST(CallClassifiersTest, TeamsTabsAndTitles) {
  expect_table(teams_tab_line_is_call,
               {{"https://teams.microsoft.com/l/meetup-join/19%3ameeting\tMicrosoft Teams", false},
                {"https://teams.microsoft.com/l/meetup-join/19%3ameeting\tQuarterly review", true},
                {"https://teams.microsoft.com/l/meetup-join/19%3ameeting\t", false},
                {"https://teams.live.com/meet/9312345\tFamily call", true},
                {"https://teams.microsoft.com/v2/\tChat", true},
                {"https://teams.microsoft.com/_#/calendarv2\tCalendar", false},
                {"https://teams.microsoft.com/l/meetup-join/x", false}});
  expect_table(teams_window_title_is_call, {{"Chat | Microsoft Teams", false},
                                            {"Weekly sync | Microsoft Teams", true},
                                            {"Meeting with the design group", true},
                                            {"| Microsoft Teams", false},
                                            {"Microsoft Teams", false},
                                            {"", false}});
}

TEST(CallClassifiersTest, AppleCallWindows) {
  EXPECT_EQ(apple_call_window_title("Phone", {"Phone", "Keypad", "", "  +1 555 0100  "}), "+1 555 0100");
  EXPECT_EQ(apple_call_window_title("FaceTime", {"FaceTime", "Recents", ""}), std::nullopt);
  EXPECT_EQ(apple_call_window_title("FaceTime", {"facetime"}), "facetime");
  EXPECT_EQ(apple_call_window_title("Messages", {"Jane Doe"}), std::nullopt);
}

}  // namespace
}  // namespace voro::calls
