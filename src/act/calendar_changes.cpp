#include "act/calendar_changes.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "act/remote_execution.h"
#include "act/request_text.h"
#include "base/log.h"
#include "base/rfc3339.h"
#include "base/text.h"
#include "base/unicode_text.h"
#include "base/time_zone_label.h"
#include "protocol/json/record.h"
#include "scheduling/attendee_email.h"
#include "scheduling/meeting_time.h"

namespace voro::act {

namespace json = protocol::json;

const json::RecordDesc& describe(json::Tag<CalendarDraftRequest>) {
  static const json::RecordDesc desc = json::record<CalendarDraftRequest>("CalendarDraftRequest", {
      json::required<&CalendarDraftRequest::title>("title"),
      json::required<&CalendarDraftRequest::start_iso>("startIso"),
      json::required<&CalendarDraftRequest::duration_minutes>("durationMinutes"),
      json::defaulted<&CalendarDraftRequest::attendees>("attendees"),
      json::optional<&CalendarDraftRequest::description>("description"),
      json::optional<&CalendarDraftRequest::location>("location"),
      json::defaulted<&CalendarDraftRequest::add_meet>("addMeet"),
  });
  return desc;
}

namespace {

constexpr std::uint32_t kSearchHorizonDays = 30;
constexpr std::int64_t kShortestMeeting = 5;
constexpr std::int64_t kLongestMeeting = 480;
constexpr std::size_t kMostInvitees = 10;
constexpr std::size_t kLongestTitle = 200;
constexpr std::size_t kLongestDescription = 2000;
constexpr std::size_t kLongestLocation = 500;
constexpr std::string_view kNoCalendar = "Connect Google Calendar in Settings → Agents to manage meetings.";

std::vector<std::string> attendee_labels(const std::vector<protocol::CalendarAttendee>& attendees) {
  std::vector<std::string> labels;
  for (const protocol::CalendarAttendee& attendee : attendees) {
    const std::string& text = trim(attendee.name).empty() ? attendee.email : attendee.name;
    if (!trim(text).empty()) labels.push_back(text);
  }
  return labels;
}

// The start in UTC ("+00:00", milliseconds only when there are some); none outside the years 1 to 9999.
std::optional<std::string> utc_start_iso(std::int64_t start_ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> start{milliseconds{start_ms}};
  const auto day = floor<days>(start);
  const year_month_day date{day};
  if (date.year() < year{1} || date.year() > year{9999}) return std::nullopt;
  const hh_mm_ss clock{start - day};
  return format_rfc3339(WallClock{date, static_cast<std::uint32_t>(clock.hours().count()),
                                  static_cast<std::uint32_t>(clock.minutes().count()),
                                  static_cast<std::uint32_t>(clock.seconds().count()),
                                  static_cast<std::uint32_t>(clock.subseconds().count()) * 1'000'000U},
                        0);
}

// Whole minutes between start and end, within 5..480; computed without overflow for any pair of instants.
std::int64_t meeting_minutes(std::int64_t start_ms, std::int64_t end_ms) {
  if (end_ms <= start_ms) return kShortestMeeting;
  const std::uint64_t span = static_cast<std::uint64_t>(end_ms) - static_cast<std::uint64_t>(start_ms);
  const std::uint64_t minutes = span / 60'000U;
  return std::clamp(static_cast<std::int64_t>(std::min<std::uint64_t>(minutes, kLongestMeeting)), kShortestMeeting,
                    kLongestMeeting);
}

net::Task<Result<protocol::CalendarResponse, std::string>> search(const SchedulingContext& context,
                                                                  const std::string& query) {
  auto request = context.clients();
  auto client = co_await std::move(request);
  if (!client) co_return err(client.error().text());
  protocol::CalendarRequest body{context.reference.offset_minutes, kSearchHorizonDays,
                                 query.empty() ? std::nullopt : std::optional<std::string>(query)};
  net::CancelToken no_limit;
  auto answer = co_await client->calendar_search(std::move(body), std::move(no_limit));
  if (!answer) co_return err(answer.error().text());
  if (!answer->connected) co_return err(std::string(kNoCalendar));
  co_return std::move(*answer);
}

std::string no_match_text(std::string_view query) { return fmt::format("No upcoming events match \"{}\".", query); }

}  // namespace

CalendarDeleteCandidate delete_candidate(const protocol::CalendarEventItem& event) {
  return {event.id, event.title, event.start_ms, event.end_ms, attendee_labels(event.attendees), event.meeting_url};
}

CalendarUpdateCandidate update_candidate(const protocol::CalendarEventItem& event) {
  CalendarUpdateCandidate candidate{event.id,
                                    event.title,
                                    event.start_ms,
                                    utc_start_iso(event.start_ms),
                                    meeting_minutes(event.start_ms, event.end_ms),
                                    attendee_labels(event.attendees),
                                    {},
                                    event.meeting_url.has_value()};
  for (const protocol::CalendarAttendee& attendee : event.attendees) {
    if (contains(attendee.email, "@")) candidate.attendee_emails.push_back(attendee.email);
  }
  return candidate;
}

net::Task<Result<ActPreview, std::string>> plan_calendar_delete(SchedulingContext context, std::string intent) {
  const std::string query = extract_calendar_query(intent);
  auto searching = search(context, query);
  auto found = co_await std::move(searching);
  if (!found) co_return err(std::move(found.error()));
  CalendarDeletePreview choice{query, {}};
  for (const auto& event : found->events) choice.candidates.push_back(delete_candidate(event));
  ActPreview preview;
  preview.summary = choice.candidates.empty() ? no_match_text(query) : "Which event should I cancel?";
  preview.risk_level = protocol::RiskLevel::kHigh;
  preview.calendar_delete = std::move(choice);
  co_return preview;
}

net::Task<Result<ActPreview, std::string>> plan_calendar_update(SchedulingContext context, std::string intent) {
  const std::string query = extract_calendar_query(intent);
  auto searching = search(context, query);
  auto found = co_await std::move(searching);
  if (!found) co_return err(std::move(found.error()));
  CalendarUpdatePreview choice{query, {}, std::nullopt};
  for (const auto& event : found->events) choice.candidates.push_back(update_candidate(event));
  choice.requested_start_iso = requested_update_start_iso(intent, context.reference);
  ActPreview preview;
  preview.summary = choice.candidates.empty() ? no_match_text(query) : "Which meeting should I update?";
  preview.risk_level = protocol::RiskLevel::kHigh;
  preview.calendar_update = std::move(choice);
  preview.tz_label = context.tz_label;
  co_return preview;
}

net::Task<Result<std::string, std::string>> change_calendar_event(ActHandle& act, SetVoroState set_state,
                                                                  SchedulingContext context, CrmStepRunner* crm,
                                                                  bool update, CalendarChange change) {
  if (trim(change.event_id).empty()) co_return err(std::string("Missing event id for the selected meeting."));
  const std::string_view title = change.title ? trim(*change.title) : std::string_view();
  const std::string summary =
      fmt::format("{} {}", update ? "Update" : "Cancel", title.empty() ? std::string_view("the meeting") : title);
  nlohmann::json params = {{"event_id", change.event_id}};
  if (update) {
    if (!title.empty()) params["title"] = std::string(title);
    if (change.start_iso && !trim(*change.start_iso).empty()) {
      params["start_iso"] =
          scheduling::normalize_calendar_start_iso(trim(*change.start_iso), scheduling::offsets_of(context.reference));
    }
    if (change.duration_minutes && *change.duration_minutes > 0) params["duration_minutes"] = *change.duration_minutes;
    if (change.attendees) {
      std::vector<std::string> addresses;
      for (const std::string& entry : *change.attendees) {
        if (auto address = scheduling::normalize_attendee_email(entry)) addresses.push_back(std::move(*address));
      }
      params["attendees"] = addresses;
    }
    if (change.add_meet) params["add_meet"] = *change.add_meet;
  }
  protocol::ActionStep step{update ? "composio_calendar_update_event" : "composio_calendar_delete_event",
                            std::move(params), summary};
  const protocol::ActionPlan plan{{std::move(step)}, true, protocol::RiskLevel::kHigh};

  auto running = execute_remote_plan(context.clients, crm, context.reference.offset_minutes, plan);
  auto ran = co_await std::move(running);
  if (!ran) {
    (void)set_state(VoroState::Capturing);
    co_return err(std::move(ran.error()));
  }
  std::string result = std::move(*ran);
  // The change is made: a log that cannot be written is reported beside the result, never in its place.
  if (auto recorded = act.executor().record_external_result(plan, summary, true, result); !recorded) {
    log::error("act", "external action completed but local audit recording failed",
               {{"error", recorded.error().text()}});
    result = fmt::format("{}\nVoro completed the action but couldn't save its local action log.", result);
  }
  if (auto set = set_state(VoroState::Capturing); !set) co_return err(std::move(set.error()));
  co_return result;
}

Result<ActPreview, std::string> open_calendar_draft(ActHandle& act, const SetVoroState& set_state,
                                                    const CalendarDraftRequest& draft) {
  const std::string title(first_chars(trim(draft.title), kLongestTitle));
  if (title.empty()) return err(std::string("Add an event title before reviewing it."));
  const std::string start(trim(draft.start_iso));
  if (!parse_rfc3339(start)) return err(std::string("Choose a valid event start time."));
  const std::int64_t minutes = std::clamp(draft.duration_minutes, kShortestMeeting, kLongestMeeting);
  std::vector<std::string> invitees;
  std::size_t entries = 0;
  for (const std::string& entry : draft.attendees) {
    if (!trim(entry).empty()) ++entries;
    if (auto address = scheduling::normalize_attendee_email(entry)) invitees.push_back(std::move(*address));
  }
  if (entries != invitees.size()) return err(std::string("Add a valid invitee email (for example, name@company.com)."));
  if (invitees.size() > kMostInvitees) return err(std::string("Voro supports up to 10 invitees on one event."));

  const std::string summary = fmt::format("Create {}", title);
  nlohmann::json params = {{"title", title},
                           {"start_iso", start},
                           {"duration_minutes", minutes},
                           {"attendees", invitees},
                           {"add_meet", draft.add_meet && !invitees.empty()},
                           {"start_is_absolute", true}};
  if (draft.description && !trim(*draft.description).empty()) {
    params["description"] = std::string(first_chars(trim(*draft.description), kLongestDescription));
  }
  if (draft.location && !trim(*draft.location).empty()) {
    params["location"] = std::string(first_chars(trim(*draft.location), kLongestLocation));
  }
  protocol::ActionPlan plan{{{"composio_calendar_create_event", std::move(params), summary}},
                            true,
                            protocol::RiskLevel::kHigh};
  ActPreview preview;
  preview.summary = summary;
  preview.steps = {summary};
  preview.risk_level = protocol::RiskLevel::kHigh;
  preview.calendars = calendar_previews(plan.steps);
  preview.tz_label = local_tz_label();
  if (!act.store_pending_if_current(act.generation(), std::move(plan), summary, PendingOrigin::kCalendarDraft)) {
    return err(std::string(kAccountChangedText));
  }
  if (auto set = set_state(VoroState::Confirm); !set) return err(std::move(set.error()));
  return preview;
}

}  // namespace voro::act
