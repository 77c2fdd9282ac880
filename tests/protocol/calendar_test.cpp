#include "protocol/calendar.h"

#include <gtest/gtest.h>

#include "protocol/json/record.h"
#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol {
namespace {

using testing::OutcomeRow;
using testing::read_outcome;
using testing::value_outcome;

TEST(CalendarRecords, MinimalObjectsWriteExactly) {
  testing::expect_minimal_outputs({
      testing::minimal_output<CalendarAttendee>(R"({"name":"","email":"","organizer":false})"),
      testing::minimal_output<CalendarRequest>(R"({"tz_offset_minutes":null})"),
      testing::minimal_output<CalendarEventItem>(
          R"({"id":"","title":"","start_ms":0,"end_ms":0,"attendee_count":0,"attendees":[]})"),
      testing::minimal_output<CalendarResponse>(R"({"connected":false,"source":"","events":[]})"),
      testing::minimal_output<CallCalendarSignalsRequest>("{}"),
      testing::minimal_output<CallCalendarSignalsResponse>(R"({"matched":false})"),
  });
}

TEST(CalendarRecords, Response) {
  const OutcomeRow rows[] = {
      {R"({"connected":true,"source":""})", R"({"connected":true,"source":"","events":[]})"},
      {R"({"connected":true})", "missing field `source`"},
      {R"({"source":"google"})", "missing field `connected`"},
      {R"({"extra":{"a":[1]}})", "missing field `connected`"},
      {R"({"connected":true,"source":"g","events":null})", "invalid type: null, expected a sequence"},
      {R"({"connected":true,"source":"g","events":[{"id":"e","title":"t","start_ms":1,"end_ms":2}]})",
       "missing field `attendee_count`"},
      {R"({"connected":false,"source":"g","events":[{"id":"e","title":"t","start_ms":1,"end_ms":2,)"
       R"("attendee_count":1,"attendees":[{"email":"a@x.com","organizer":true,"rsvp":"yes"}]}]})",
       R"({"connected":false,"source":"g","events":[{"id":"e","title":"t","start_ms":1,"end_ms":2,)"
       R"("attendee_count":1,"attendees":[{"name":"","email":"a@x.com","organizer":true}]}]})"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(read_outcome<CalendarResponse>(row.input), row.expected) << row.input;
}

TEST(CalendarRecords, EventItem) {
  constexpr std::string_view kBare =
      R"({"id":"e","title":"t","start_ms":-1,"end_ms":2,"attendee_count":0,"attendees":[]})";
  const OutcomeRow rows[] = {
      {R"({"id":"e","title":"t","start_ms":-1,"end_ms":2,"attendee_count":0})", kBare},
      {R"({"id":"e","title":"t","start_ms":-1,"end_ms":2,"attendee_count":0,"location":null,"meeting_url":null,)"
       R"("description":null})",
       kBare},
      {R"({"id":"e","start_ms":1,"end_ms":2})", "missing field `title`"},
      {R"({"id":"e","title":"t","start_ms":1.5,"end_ms":2,"attendee_count":0})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"id":"e","title":"t","start_ms":1e3,"end_ms":2,"attendee_count":0})",
       "invalid type: floating point `1000.0`, expected i64"},
      {R"({"id":"e","title":"t","start_ms":9223372036854775808,"end_ms":2,"attendee_count":0})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"id":"e","title":"t","start_ms":1,"end_ms":2,"attendee_count":4294967295})",
       R"({"id":"e","title":"t","start_ms":1,"end_ms":2,"attendee_count":4294967295,"attendees":[]})"},
      {R"({"id":"e","title":"t","start_ms":1,"end_ms":2,"attendee_count":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":"e","title":"t","start_ms":1,"end_ms":2,"attendee_count":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"id":"e","title":"t","start_ms":1,"end_ms":2,"attendee_count":null})",
       "invalid type: null, expected u32"},
      {R"({"id":"e","id":"e","title":"t","start_ms":1,"end_ms":2,"attendee_count":0})", "duplicate field `id`"},
      // The array form: optional elements before `attendee_count` take none, so the count names its position.
      {R"(["e","t",1,2,"room","https://m","d",3])",
       R"({"id":"e","title":"t","start_ms":1,"end_ms":2,"location":"room","meeting_url":"https://m",)"
       R"("description":"d","attendee_count":3,"attendees":[]})"},
      {R"(["e","t",1,2,null,null,null])", "invalid length 7, expected struct CalendarEventItem with 9 elements"},
      {R"(["e","t",1,2])", "invalid length 7, expected struct CalendarEventItem with 9 elements"},
      {R"(["e","t",1])", "invalid length 3, expected struct CalendarEventItem with 9 elements"},
      {R"("e")", R"(invalid type: string "e", expected struct CalendarEventItem)"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(read_outcome<CalendarEventItem>(row.input), row.expected) << row.input;
}

// Also read from a command argument: the dossier the web interface hands back nests attendees.
TEST(CalendarRecords, AttendeeFromTextAndFromValue) {
  constexpr std::string_view kEmpty = R"({"name":"","email":"","organizer":false})";
  const OutcomeRow rows[] = {
      {"{}", kEmpty},
      {"[]", kEmpty},
      {R"(["Ann"])", R"({"name":"Ann","email":"","organizer":false})"},
      {R"(["Ann","ann@x.com",true])", R"({"name":"Ann","email":"ann@x.com","organizer":true})"},
      {R"({"organizer":true,"email":"e","name":"n","title":"CEO"})", R"({"name":"n","email":"e","organizer":true})"},
      {R"({"organizer":null})", "invalid type: null, expected a boolean"},
      {R"({"name":null})", "invalid type: null, expected a string"},
      {R"({"organizer":"true"})", R"(invalid type: string "true", expected a boolean)"},
  };
  for (const OutcomeRow& row : rows) {
    EXPECT_EQ(read_outcome<CalendarAttendee>(row.input), row.expected) << row.input;
    EXPECT_EQ(value_outcome<CalendarAttendee>(row.input), row.expected) << row.input;
  }
  // The two paths part only where the text holds what a parsed value cannot show.
  EXPECT_EQ(read_outcome<CalendarAttendee>(R"({"name":"a","name":"b"})"), "duplicate field `name`");
  EXPECT_EQ(value_outcome<CalendarAttendee>(R"({"name":"a","name":"b"})"),
            R"({"name":"b","email":"","organizer":false})");
}

TEST(CalendarRecords, SignalsResponse) {
  const OutcomeRow rows[] = {
      {R"({"matched":false})", R"({"matched":false})"},
      {R"({"matched":true,"event":null})", R"({"matched":true})"},
      {R"({"event":null})", "missing field `matched`"},
      {R"({"matched":true,"event":{"id":"e","title":"t","start_ms":1,"end_ms":2}})", "missing field `attendee_count`"},
  };
  for (const OutcomeRow& row : rows) {
    EXPECT_EQ(read_outcome<CallCalendarSignalsResponse>(row.input), row.expected) << row.input;
  }
}

TEST(CalendarRecords, RequestsWriteOnlyWhatIsSet) {
  EXPECT_EQ(json::to_text(CalendarRequest{-300, 7, std::nullopt}), R"({"tz_offset_minutes":-300,"horizon_days":7})");
  EXPECT_EQ(json::to_text(CalendarRequest{std::nullopt, 30, "acme"}),
            R"({"tz_offset_minutes":null,"horizon_days":30,"query":"acme"})");
  EXPECT_EQ(json::to_text(CallCalendarSignalsRequest{std::nullopt, 60}), R"({"tz_offset_minutes":60})");
  EXPECT_EQ(json::to_text(CallCalendarSignalsRequest{"https://meet/x", 0}),
            R"({"meeting_url":"https://meet/x","tz_offset_minutes":0})");
}

}  // namespace
}  // namespace voro::protocol
