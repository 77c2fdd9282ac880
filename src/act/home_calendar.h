#pragma once
// The user's Google Calendar for the coming week on the home surface: the service's events handed on one for one,
// in camelCase records for the web interface.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "act/client_source.h"
#include "base/result.h"
#include "net/runtime.h"
#include "protocol/calendar.h"
#include "protocol/json/descriptor.h"

namespace voro::act {

struct Attendee {
  std::string name;
  std::string email;
  bool organizer = false;
};

struct CalendarEvent {
  std::string id;
  std::string title;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::optional<std::string> location;     // key left out when none
  std::optional<std::string> meeting_url;  // key left out when none
  std::optional<std::string> description;  // key left out when none
  std::uint32_t attendee_count = 0;
  std::vector<Attendee> attendees;
};

struct GoogleCalendarResult {
  bool connected = false;
  std::vector<CalendarEvent> events;  // always empty when not connected
};

const protocol::json::RecordDesc& describe(protocol::json::Tag<Attendee>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<CalendarEvent>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<GoogleCalendarResult>);

GoogleCalendarResult google_calendar_result(const protocol::CalendarResponse& answer);

// The next seven days at the offset the web interface gave; the request is abandoned after 20 s ("Google Calendar
// request timed out.").
net::Task<Result<GoogleCalendarResult, std::string>> home_calendar_google(net::Runtime& runtime, ClientSource clients,
                                                                          std::int32_t tz_offset_minutes);

}  // namespace voro::act
