// Which calendar event a call belongs to, and which follow-up links may be opened.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "act/attachment_commands.h"
#include "act/calendar_call_signals.h"
#include "protocol/json/record.h"

namespace voro::act {
namespace {

std::string shown(const CalendarCallSignals& signals) { return protocol::json::to_text(signals); }

constexpr std::string_view kEmpty =
    R"({"attendeeEmails":[],"attendees":[],"meetingUrl":null,"externalCalendarEventId":null,"eventTitle":null})";

TEST(CalendarScan, RowChoice) {
  const std::string two_events =
      "id-1\tStand-up\t\tRoom 4\tann@x.io\n"
      "id-2\tDemo\thttps://meet.google.com/abc-defg-hij\t\tbob@y.io, Carl@Y.io\n";
  struct Case {
    std::string name;
    std::string output;
    std::optional<std::string> wanted;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"first usable row without a wanted link", two_events, std::nullopt,
       R"({"attendeeEmails":["ann@x.io"],"attendees":[{"name":"","email":"ann@x.io"}],"meetingUrl":null,)"
       R"("externalCalendarEventId":"id-1","eventTitle":"Stand-up"})"},
      {"blank wanted link is none", two_events, "  ",
       R"({"attendeeEmails":["ann@x.io"],"attendees":[{"name":"","email":"ann@x.io"}],"meetingUrl":null,)"
       R"("externalCalendarEventId":"id-1","eventTitle":"Stand-up"})"},
      {"the row carrying the wanted link", two_events, " meet.google.com/abc ",
       R"({"attendeeEmails":["bob@y.io","carl@y.io"],"attendees":[{"name":"","email":"bob@y.io"},)"
       R"({"name":"","email":"carl@y.io"}],"meetingUrl":"https://meet.google.com/abc-defg-hij",)"
       R"("externalCalendarEventId":"id-2","eventTitle":"Demo"})"},
      {"wanted link nowhere", two_events, "zoom.us/j/1", std::string(kEmpty)},
      {"wanted link compared with case", two_events, "MEET.google.com/abc", std::string(kEmpty)},
      {"upper-case link kept, CRLF and blank lines", "\r\n\n\t \nX\t\tjoin HTTPS://MEET.GOOGLE.COM/Q now\r\n",
       std::nullopt,
       R"({"attendeeEmails":[],"attendees":[],"meetingUrl":"HTTPS://MEET.GOOGLE.COM/Q",)"
       R"("externalCalendarEventId":"X","eventTitle":null})"},
      {"link found in the place", "id\tT\tnotes only\thttps://acme.zoom.us/j/9 room\t", std::nullopt,
       R"({"attendeeEmails":[],"attendees":[],"meetingUrl":"https://acme.zoom.us/j/9",)"
       R"("externalCalendarEventId":"id","eventTitle":"T"})"},
      {"addresses trimmed, lower-cased, words without @ dropped", "id\tT\t\t\t  Ann@X.IO , word,,", std::nullopt,
       R"({"attendeeEmails":["ann@x.io"],"attendees":[{"name":"","email":"ann@x.io"}],"meetingUrl":null,)"
       R"("externalCalendarEventId":"id","eventTitle":"T"})"},
      {"fewer than five fields and no address", "id\tT\thttps://example.com/x", std::nullopt, std::string(kEmpty)},
      {"wanted link in a row with neither link nor address", "id\tT\tmy-room-link\t\t\n", "my-room",
       std::string(kEmpty)},
      {"teams needs the slash", "a\tA\tteams.microsoft.com\t\t\nb\tB\thttps://teams.microsoft.com/l/x\t\t",
       std::nullopt,
       R"({"attendeeEmails":[],"attendees":[],"meetingUrl":"https://teams.microsoft.com/l/x",)"
       R"("externalCalendarEventId":"b","eventTitle":"B"})"},
      {"nothing at all", "", std::nullopt, std::string(kEmpty)},
  };
  for (const auto& c : cases) {
    const std::optional<std::string_view> wanted =
        c.wanted ? std::optional<std::string_view>(*c.wanted) : std::nullopt;
    EXPECT_EQ(shown(signals_from_calendar_scan(c.output, wanted)), c.answer) << c.name;
  }
}

TEST(CalendarScan, ServiceEventKeepsAttendeesWithAnAddressOrAName) {
  protocol::CalendarEventItem event;
  event.id = "ev-1";
  event.title = "Renewal";
  event.attendees = {{"Ann", "ann@x.io", false}, {"Bob", "no address", false}, {"", "", true}, {"", "c@z.io", false}};
  EXPECT_EQ(shown(signals_from_event(event)),
            R"({"attendeeEmails":["ann@x.io","c@z.io"],"attendees":[{"name":"Ann","email":"ann@x.io"},)"
            R"({"name":"Bob","email":"no address"},{"name":"","email":"c@z.io"}],"meetingUrl":null,)"
            R"("externalCalendarEventId":"ev-1","eventTitle":"Renewal"})");
}

TEST(CalendarFollowup, OnlyTheWebCalendarsTemplatePages) {
  const std::string link = std::string(kCalendarTemplatePrefix) + "&text=Follow-up";
  EXPECT_EQ(kCalendarTemplatePrefix.size(), 59u);
  EXPECT_EQ(calendar_followup_url("  " + link + "\n"), link);
  EXPECT_EQ(calendar_followup_url(kCalendarTemplatePrefix), std::string(kCalendarTemplatePrefix));
  for (const std::string& refused : std::vector<std::string>{"HTTPS://CALENDAR.GOOGLE.COM/calendar/render?action=TEMPLATE",
                                    "http://calendar.google.com/calendar/render?action=TEMPLATE",
                                    std::string(kCalendarTemplatePrefix.substr(0, 58)), "https://example.com",
                                    "https://calendar.google.com.evil.io/calendar/render?action=TEMPLATE"}) {
    EXPECT_EQ(calendar_followup_url(refused), std::nullopt) << refused;
  }
}

TEST(Attachments, MediaTypeAndName) {
  const std::vector<std::pair<std::string, std::string>> types = {
      {"/home/ann/Report.PDF", "application/pdf"}, {"photo.JPEG", "image/jpeg"},
      {"archive.tar.gz", "application/octet-stream"}, {"notes", "application/octet-stream"},
      {".pdf", "application/octet-stream"}, {"trailing.", "application/octet-stream"},
  };
  for (const auto& [path, type] : types) EXPECT_EQ(guess_mime(path), type) << path;
  EXPECT_EQ(attachment_file_name("/tmp/deck.pdf"), "deck.pdf");
  EXPECT_EQ(attachment_file_name("/tmp/caf\xE9.pdf"), "attachment");
  EXPECT_EQ(guess_mime("/tmp/caf\xE9.pdf"), "application/pdf");
}

}  // namespace
}  // namespace voro::act
