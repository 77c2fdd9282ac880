#pragma once
// Which calendar event the current call belongs to: the record both stages of the lookup give (the service's
// match, or a scan of this computer's calendars), how each stage's answer becomes it, and the follow-up link rule.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/calendar.h"
#include "protocol/json/descriptor.h"

namespace voro::act {

struct SignalAttendee {
  std::string name;
  std::string email;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<SignalAttendee>);

// Written with camelCase keys; the three texts as null when none. Default-built it is the empty record.
struct CalendarCallSignals {
  std::vector<std::string> attendee_emails;
  std::vector<SignalAttendee> attendees;
  std::optional<std::string> meeting_url;
  std::optional<std::string> external_calendar_event_id;
  std::optional<std::string> event_title;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<CalendarCallSignals>);

// The record of the service's matched event: attendees with an address (holding "@") or a name, in order.
CalendarCallSignals signals_from_event(const protocol::CalendarEventItem& event);

// The record chosen from the local calendar scan's output: one event per line, five tab-separated fields (item
// id, title, link, place, comma-separated addresses). A row without a meeting link and without an address is
// passed over. With a wanted link (`meeting_url` trimmed, when anything is left) the first row whose link or place
// contains it; without one the first usable row; the empty record when none fits.
CalendarCallSignals signals_from_calendar_scan(std::string_view output, std::optional<std::string_view> meeting_url);

// The first token of `field` (split at white space) that names a Meet, Zoom or Teams meeting, unchanged.
std::optional<std::string> meeting_link_in(std::string_view field);

// Only pre-filled event pages of the web calendar are opened: the trimmed URL must begin with this, byte for byte.
inline constexpr std::string_view kCalendarTemplatePrefix = "https://calendar.google.com/calendar/render?action=TEMPLATE";
inline constexpr std::string_view kNotCalendarLinkText = "refusing to open a non-Google-Calendar URL";

// The trimmed URL when it may be opened.
std::optional<std::string> calendar_followup_url(std::string_view url);

}  // namespace voro::act
