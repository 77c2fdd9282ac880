#pragma once
// The records of the calendar questions that the Voro service answers from the user's connected Google Calendar.
//
//   route                         request body                 response body
//   /v1/home/calendar             CalendarRequest              CalendarResponse
//   /v1/calls/calendar-signals    CallCalendarSignalsRequest   CallCalendarSignalsResponse
// Both are POST. Texts pass through as received: nothing here trims, limits or checks them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json/descriptor.h"

namespace voro::protocol {

// Every field defaults, so an empty object or array reads as an unnamed attendee. Also nested in the morning
// brief's meetings and in the pre-call dossier's meeting, which the web interface hands back as a command argument.
struct CalendarAttendee {
  std::string name;
  std::string email;
  bool organizer = false;
};
const json::RecordDesc& describe(json::Tag<CalendarAttendee>);

// The events that lie ahead. The home calendar and the call pre-arm look 7 days ahead without a query; the act
// planner looks 30 days ahead for the event or person named in the user's request.
struct CalendarRequest {
  std::optional<std::int32_t> tz_offset_minutes;  // minutes east of UTC; written as null when none
  std::optional<std::uint32_t> horizon_days;
  std::optional<std::string> query;  // an event title or a person; left out when the request names none
};
const json::RecordDesc& describe(json::Tag<CalendarRequest>);

struct CalendarEventItem {
  std::string id;  // the act planner names the event to update or delete by it
  std::string title;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::optional<std::string> location;
  std::optional<std::string> meeting_url;
  std::optional<std::string> description;
  std::uint32_t attendee_count = 0;  // as the service counts them: never derived from `attendees`
  std::vector<CalendarAttendee> attendees;
};
const json::RecordDesc& describe(json::Tag<CalendarEventItem>);

// When `connected` is false every asker ignores `events`. `source` is the service's own vocabulary and unread.
struct CalendarResponse {
  bool connected = false;
  std::string source;
  std::vector<CalendarEventItem> events;
};
const json::RecordDesc& describe(json::Tag<CalendarResponse>);

// The calendar event of the call in progress; when neither field is set the body is an empty object.
struct CallCalendarSignalsRequest {
  std::optional<std::string> meeting_url;  // the trimmed meeting link; none when nothing remains
  std::optional<std::int32_t> tz_offset_minutes;
};
const json::RecordDesc& describe(json::Tag<CallCalendarSignalsRequest>);

// Only `matched` true with an `event` counts as a match.
struct CallCalendarSignalsResponse {
  bool matched = false;
  std::optional<CalendarEventItem> event;
};
const json::RecordDesc& describe(json::Tag<CallCalendarSignalsResponse>);

}  // namespace voro::protocol
