#include "protocol/calendar.h"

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

const json::RecordDesc& describe(json::Tag<CalendarRequest>) {
  static const json::RecordDesc desc = json::record<CalendarRequest>("CalendarRequest", {
      json::optional<&CalendarRequest::tz_offset_minutes>("tz_offset_minutes").null_when_none(),
      json::optional<&CalendarRequest::horizon_days>("horizon_days"),
      json::optional<&CalendarRequest::query>("query"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CalendarEventItem>) {
  static const json::RecordDesc desc = json::record<CalendarEventItem>("CalendarEventItem", {
      json::required<&CalendarEventItem::id>("id"),
      json::required<&CalendarEventItem::title>("title"),
      json::required<&CalendarEventItem::start_ms>("start_ms"),
      json::required<&CalendarEventItem::end_ms>("end_ms"),
      json::optional<&CalendarEventItem::location>("location"),
      json::optional<&CalendarEventItem::meeting_url>("meeting_url"),
      json::optional<&CalendarEventItem::description>("description"),
      json::required<&CalendarEventItem::attendee_count>("attendee_count"),
      json::defaulted<&CalendarEventItem::attendees>("attendees"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CalendarResponse>) {
  static const json::RecordDesc desc = json::record<CalendarResponse>("CalendarResponse", {
      json::required<&CalendarResponse::connected>("connected"),
      json::required<&CalendarResponse::source>("source"),
      json::defaulted<&CalendarResponse::events>("events"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CallCalendarSignalsRequest>) {
  static const json::RecordDesc desc = json::record<CallCalendarSignalsRequest>("CallCalendarSignalsRequest", {
      json::optional<&CallCalendarSignalsRequest::meeting_url>("meeting_url"),
      json::optional<&CallCalendarSignalsRequest::tz_offset_minutes>("tz_offset_minutes"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CallCalendarSignalsResponse>) {
  static const json::RecordDesc desc = json::record<CallCalendarSignalsResponse>("CallCalendarSignalsResponse", {
      json::required<&CallCalendarSignalsResponse::matched>("matched"),
      json::optional<&CallCalendarSignalsResponse::event>("event"),
  });
  return desc;
}

}  // namespace voro::protocol
