#include "act/calendar_call_signals.h"

#include <array>

#include "base/text.h"
#include "base/unicode_text.h"
#include "base/web_hosts.h"
#include "protocol/json/record.h"

namespace voro::act {
namespace json = protocol::json;

const json::RecordDesc& describe(json::Tag<SignalAttendee>) {
  static const json::RecordDesc desc = json::record<SignalAttendee>("SignalAttendee", {
      json::required<&SignalAttendee::name>("name"),
      json::required<&SignalAttendee::email>("email"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CalendarCallSignals>) {
  static const json::RecordDesc desc = json::record<CalendarCallSignals>("CalendarCallSignals", {
      json::defaulted<&CalendarCallSignals::attendee_emails>("attendeeEmails"),
      json::defaulted<&CalendarCallSignals::attendees>("attendees"),
      json::optional<&CalendarCallSignals::meeting_url>("meetingUrl").null_when_none(),
      json::optional<&CalendarCallSignals::external_calendar_event_id>("externalCalendarEventId").null_when_none(),
      json::optional<&CalendarCallSignals::event_title>("eventTitle").null_when_none(),
  });
  return desc;
}

namespace {

// Whether `text` names a path on `host` (the host followed by a slash): a bare host names no meeting.
bool holds_path_on(std::string_view text, std::string_view host) {
  for (auto at = text.find(host); at != std::string_view::npos; at = text.find(host, at + 1)) {
    if (text.substr(at + host.size()).starts_with('/')) return true;
  }
  return false;
}

std::optional<std::string> unless_empty(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

struct ScanRow {
  std::string_view id;
  std::string_view title;
  std::string_view link_field;
  std::string_view place;
  std::optional<std::string> link;
  std::vector<std::string> addresses;
};

ScanRow read_row(std::string_view line) {
  std::array<std::string_view, 5> fields{};
  std::size_t index = 0;
  for (std::size_t start = 0; index < fields.size(); ++index) {
    const auto tab = line.find('\t', start);
    fields[index] = trim(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  ScanRow row{fields[0], fields[1], fields[2], fields[3], meeting_link_in(fields[2]), {}};
  if (!row.link) row.link = meeting_link_in(fields[3]);
  for (const auto piece : split_at(fields[4], [](char32_t c) { return c == U','; })) {
    const auto address = trim(piece);
    if (contains(address, "@")) row.addresses.push_back(ascii_lower(address));
  }
  return row;
}

CalendarCallSignals signals_from_row(const ScanRow& row) {
  CalendarCallSignals signals;
  signals.attendee_emails = row.addresses;
  for (const auto& address : row.addresses) signals.attendees.push_back({"", address});
  signals.meeting_url = row.link;
  signals.external_calendar_event_id = unless_empty(row.id);
  signals.event_title = unless_empty(row.title);
  return signals;
}

}  // namespace

CalendarCallSignals signals_from_event(const protocol::CalendarEventItem& event) {
  CalendarCallSignals signals;
  for (const auto& attendee : event.attendees) {
    const bool has_address = contains(attendee.email, "@");
    if (!has_address && attendee.name.empty()) continue;
    signals.attendees.push_back({attendee.name, attendee.email});
    if (has_address) signals.attendee_emails.push_back(attendee.email);
  }
  signals.meeting_url = event.meeting_url;
  signals.external_calendar_event_id = event.id;
  signals.event_title = event.title;
  return signals;
}

std::optional<std::string> meeting_link_in(std::string_view field) {
  for (const auto token : split_at(field, is_white_space)) {
    const std::string lower = ascii_lower(token);
    if (contains(lower, kMeetHost) || holds_path_on(lower, kZoomHost) || holds_path_on(lower, kTeamsWorkHost)) {
      return std::string(token);
    }
  }
  return std::nullopt;
}

CalendarCallSignals signals_from_calendar_scan(std::string_view output, std::optional<std::string_view> meeting_url) {
  std::optional<std::string_view> wanted;
  if (meeting_url && !trim(*meeting_url).empty()) wanted = trim(*meeting_url);
  const std::string text = to_valid_utf8(output);
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    if (line.empty()) continue;
    const ScanRow row = read_row(line);
    if (!row.link && row.addresses.empty()) continue;
    if (!wanted || contains(row.link_field, *wanted) || contains(row.place, *wanted)) return signals_from_row(row);
  }
  return {};
}

std::optional<std::string> calendar_followup_url(std::string_view url) {
  const auto trimmed = trim(url);
  if (!trimmed.starts_with(kCalendarTemplatePrefix)) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace voro::act
