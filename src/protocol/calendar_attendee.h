#pragma once
// Stand-in until the calendar records land: an attendee of a calendar event, nested in the morning brief's
// meetings. Every field is defaulted, so no array form is too short.

#include <string>

#include "protocol/json/descriptor.h"

namespace voro::protocol {

struct CalendarAttendee {
  std::string name;
  std::string email;
  bool organizer = false;
};
const json::RecordDesc& describe(json::Tag<CalendarAttendee>);

}  // namespace voro::protocol
