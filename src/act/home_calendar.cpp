#include "act/home_calendar.h"

#include "protocol/json/record.h"

namespace voro::act {

namespace json = protocol::json;

const json::RecordDesc& describe(json::Tag<Attendee>) {
  static const json::RecordDesc desc = json::record<Attendee>("Attendee", {
      json::required<&Attendee::name>("name"),
      json::required<&Attendee::email>("email"),
      json::required<&Attendee::organizer>("organizer"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CalendarEvent>) {
  static const json::RecordDesc desc = json::record<CalendarEvent>("CalendarEvent", {
      json::required<&CalendarEvent::id>("id"),
      json::required<&CalendarEvent::title>("title"),
      json::required<&CalendarEvent::start_ms>("startMs"),
      json::required<&CalendarEvent::end_ms>("endMs"),
      json::optional<&CalendarEvent::location>("location"),
      json::optional<&CalendarEvent::meeting_url>("meetingUrl"),
      json::optional<&CalendarEvent::description>("description"),
      json::required<&CalendarEvent::attendee_count>("attendeeCount"),
      json::required<&CalendarEvent::attendees>("attendees"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<GoogleCalendarResult>) {
  static const json::RecordDesc desc = json::record<GoogleCalendarResult>("GoogleCalendarResult", {
      json::required<&GoogleCalendarResult::connected>("connected"),
      json::required<&GoogleCalendarResult::events>("events"),
  });
  return desc;
}

namespace {

constexpr std::uint32_t kHomeHorizonDays = 7;

}  // namespace

GoogleCalendarResult google_calendar_result(const protocol::CalendarResponse& answer) {
  GoogleCalendarResult result{answer.connected, {}};
  if (!answer.connected) return result;
  for (const protocol::CalendarEventItem& item : answer.events) {
    CalendarEvent event{item.id,          item.title,       item.start_ms,          item.end_ms, item.location,
                        item.meeting_url, item.description, item.attendee_count, {}};
    for (const protocol::CalendarAttendee& attendee : item.attendees) {
      event.attendees.push_back({attendee.name, attendee.email, attendee.organizer});
    }
    result.events.push_back(std::move(event));
  }
  return result;
}

net::Task<Result<GoogleCalendarResult, std::string>> home_calendar_google(net::Runtime& runtime, ClientSource clients,
                                                                          std::int32_t tz_offset_minutes) {
  const net::Deadline deadline = runtime.deadline_after(client::kHomeCalendarTimeLimit);
  auto request = clients();
  auto client = co_await std::move(request);
  if (deadline.expired()) co_return err(std::string("Google Calendar request timed out."));
  if (!client) co_return err(client.error().text());
  protocol::CalendarRequest body{tz_offset_minutes, kHomeHorizonDays, std::nullopt};
  net::CancelToken limit = deadline.token();
  auto answer = co_await client->home_calendar(std::move(body), std::move(limit));
  if (deadline.expired()) co_return err(std::string("Google Calendar request timed out."));
  if (!answer) co_return err(answer.error().text());
  co_return google_calendar_result(*answer);
}

}  // namespace voro::act
