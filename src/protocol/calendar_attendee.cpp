#include "protocol/calendar_attendee.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::RecordDesc& describe(json::Tag<CalendarAttendee>) {
  static const json::RecordDesc desc = json::record<CalendarAttendee>("CalendarAttendee", {
      json::defaulted<&CalendarAttendee::name>("name"),
      json::defaulted<&CalendarAttendee::email>("email"),
      json::defaulted<&CalendarAttendee::organizer>("organizer"),
  });
  return desc;
}

}  // namespace voro::protocol
