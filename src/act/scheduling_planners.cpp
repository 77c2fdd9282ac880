#include "act/scheduling_planners.h"

#include <algorithm>

#include <fmt/format.h>

#include "act/request_text.h"
#include "act/scheduling_recipient.h"
#include "base/email_extract.h"
#include "base/text.h"
#include "scheduling/meeting_signature.h"
#include "scheduling/meeting_subject.h"
#include "scheduling/meeting_time.h"
#include "scheduling/outbound_start.h"
#include "scheduling/person_name.h"
#include "scheduling/proposal_email.h"
#include "scheduling/proposal_style.h"

namespace voro::act {
namespace {

constexpr std::int32_t kMeetingMinutes = 30;
constexpr std::size_t kLongestFollowUpNote = 160;
constexpr std::string_view kConnectGmail = "Connect Gmail in Settings → Agents to send scheduling proposals.";
constexpr std::string_view kConnectCalendarForSlots =
    "Connect Google Calendar in Settings → Agents to suggest open times.";
constexpr std::string_view kConnectCalendarToBook = "Connect Google Calendar in Settings → Agents to schedule meetings.";

std::string not_found_text(std::string_view query) {
  return fmt::format("I couldn't find an email for \"{}\". Add them to your CRM or spell their email.", query);
}

bool has_provider(const protocol::ComposioConnectionsResponse& answer, std::string_view provider) {
  return std::any_of(answer.connections.begin(), answer.connections.end(),
                     [&](const protocol::ComposioConnection& connection) { return connection.provider == provider; });
}

net::Task<Result<protocol::ComposioConnectionsResponse, std::string>> connections(const ClientSource& clients) {
  auto request = clients();
  auto client = co_await std::move(request);
  if (!client) co_return err(client.error().text());
  net::CancelToken no_limit;
  auto answer = co_await client->composio_connections(std::move(no_limit));
  if (!answer) co_return err(answer.error().text());
  co_return std::move(*answer);
}

net::Task<Result<ActPreview, std::string>> build_proposal_preview(const SchedulingContext& context,
                                                                  ExternalRecipient recipient,
                                                                  const std::string& intent,
                                                                  const std::string& query) {
  const std::string display_name = scheduling::format_person_name(recipient.name);
  auto request = context.clients();
  auto client = co_await std::move(request);
  if (!client) co_return err(client.error().text());
  const auto style = scheduling::infer_scheduling_proposal_style(intent);

  protocol::SchedulingSuggestSlotsRequest slots_request{context.reference.offset_minutes, context.tz_label,
                                                        kMeetingMinutes, style};
  net::CancelToken no_limit;
  auto suggested = co_await client->scheduling_suggest_slots(std::move(slots_request), std::move(no_limit));
  if (!suggested) co_return err(suggested.error().text());
  std::vector<protocol::ProposedSlot> slots = std::move(suggested->slots);
  scheduling::normalize_slot_labels(slots, context.tz_label, context.reference);
  if (!suggested->connected) co_return err(std::string(kConnectCalendarForSlots));
  if (slots.empty() && style != protocol::SchedulingProposalStyle::kOpen) {
    co_return err(std::string("No open times found in the next five business days."));
  }

  net::CancelToken no_team_limit;
  auto team = co_await client->list_team_members(std::move(no_team_limit));
  if (!team) co_return err(team.error().text());
  std::vector<SchedulingTeamMemberPreview> members;
  std::vector<protocol::SchedulingTeamMember> internal_team;
  for (const protocol::TeamMember& member : team->members) {
    SchedulingTeamMemberPreview preview{member.user_id, scheduling::format_person_name(member.name), member.email,
                                        member.role, member.is_self, member.is_self};
    if (preview.selected) internal_team.push_back({preview.user_id, preview.name, preview.email, preview.required});
    members.push_back(std::move(preview));
  }
  const std::string sign_off = internal_team.empty() ? "Voro" : internal_team.front().name;
  const std::string objective = scheduling::default_meeting_objective(intent);
  const std::optional<std::string_view> company =
      recipient.company_name ? std::optional<std::string_view>(*recipient.company_name) : std::nullopt;
  auto email = scheduling::build_email_body(display_name, company, team->team_name, objective, kMeetingMinutes, slots,
                                            internal_team, sign_off, style);

  ActPreview preview;
  preview.summary = fmt::format("Propose times to {}", display_name);
  preview.risk_level = protocol::RiskLevel::kHigh;
  preview.scheduling_proposal = SchedulingProposalPreview{
      query, recipient.email, display_name, recipient.company_name, team->team_name, std::nullopt,
      recipient.company_id, static_cast<std::uint32_t>(kMeetingMinutes), objective, std::move(email.subject),
      std::move(email.body), context.tz_label, context.reference.offset_minutes, style, std::move(slots),
      std::move(members)};
  co_return preview;
}

// The booking every booking planner ends in: one 30-minute event with a Meet link and one invitee.
PlannedAction booking(const std::string& title, const std::string& start_iso, const std::string& invitee_email,
                      const std::string& tz_label) {
  protocol::ActionStep step;
  step.action = "composio_calendar_create_event";
  step.description = fmt::format("Schedule {}", title);
  step.params = {{"title", title},
                 {"start_iso", start_iso},
                 {"duration_minutes", kMeetingMinutes},
                 {"attendees", {invitee_email}},
                 {"description", scheduling::ensure_voro_meeting_signature(std::nullopt)},
                 {"add_meet", true}};
  ActPreview preview;
  preview.summary = step.description;
  preview.steps = {fmt::format("Create \"{}\" and invite {}", title, invitee_email)};
  preview.risk_level = protocol::RiskLevel::kHigh;
  preview.calendars = {CalendarEventPreview{step.action, title, start_iso, kMeetingMinutes, {invitee_email}, true,
                                            tz_label}};
  preview.tz_label = tz_label;
  std::string summary = preview.summary;
  return PlannedAction{std::move(preview), protocol::ActionPlan{{std::move(step)}, true, protocol::RiskLevel::kHigh},
                       std::move(summary)};
}

// Steps 3 to 7 of a booking: the calendar connection, the invitee, the title, the plan.
net::Task<Result<PlannedAction, std::string>> book_at(const SchedulingContext& context, const std::string& intent,
                                                      std::string start_iso) {
  // Each call is made before it is awaited: GCC 12 destroys temporaries of a co_await operand twice.
  auto listing = connections(context.clients);
  auto connected = co_await std::move(listing);
  if (!connected) co_return err(std::move(connected.error()));
  if (!has_provider(*connected, "google_calendar")) co_return err(std::string(kConnectCalendarToBook));
  auto lookup = resolve_direct_book_recipient(context.clients, intent);
  auto invitee = co_await std::move(lookup);
  if (!invitee) co_return err(std::move(invitee.error()));
  auto naming = meeting_title_for_intent(context.clients, intent);
  auto title = co_await std::move(naming);
  const std::string name = title.value_or(fmt::format("Call with {}", invitee->second));
  co_return booking(name, start_iso, invitee->first, context.tz_label);
}

}  // namespace

net::Task<Result<ActPreview, std::string>> plan_coordinate(SchedulingContext context, std::string intent,
                                                           std::optional<std::string> chosen_email,
                                                           std::optional<std::string> chosen_name) {
  const std::string query = extract_calendar_query(intent);
  auto listing = connections(context.clients);
  auto connected = co_await std::move(listing);
  if (!connected) co_return err(std::move(connected.error()));
  if (!has_provider(*connected, "gmail")) co_return err(std::string(kConnectGmail));
  if (!has_provider(*connected, "google_calendar")) co_return err(std::string(kConnectCalendarForSlots));

  ExternalRecipient recipient;
  if (chosen_email) {
    recipient = ExternalRecipient{*chosen_email, chosen_name.value_or("there"), std::nullopt, std::nullopt};
  } else {
    auto lookup = resolve_external_recipient(context.clients, intent);
    ExternalRecipientOutcome outcome = co_await std::move(lookup);
    if (auto* failed = std::get_if<RecipientLookupFailed>(&outcome)) co_return err(std::move(failed->message));
    if (auto* company = std::get_if<CompanyAttendeesPreview>(&outcome)) {
      ActPreview picker;
      picker.summary = fmt::format("Who should receive the proposal at {}?", company->company_name);
      picker.risk_level = protocol::RiskLevel::kHigh;
      picker.calendar_attendees = std::move(*company);
      co_return picker;
    }
    if (auto* person = std::get_if<ExternalRecipient>(&outcome)) {
      recipient = std::move(*person);
    } else {
      const auto address = extract_email_from_text(intent);
      if (!address) co_return err(not_found_text(query));
      recipient = ExternalRecipient{*address, prospect_display_name(intent, *address), std::nullopt, std::nullopt};
    }
  }
  auto proposal = build_proposal_preview(context, std::move(recipient), intent, query);
  co_return co_await std::move(proposal);
}

net::Task<Result<std::pair<std::string, std::string>, std::string>> resolve_direct_book_recipient(
    ClientSource clients, std::string intent) {
  if (const auto address = extract_email_from_text(intent)) {
    co_return std::pair{*address, prospect_display_name(intent, *address)};
  }
  auto lookup = resolve_external_recipient(clients, intent);
  ExternalRecipientOutcome outcome = co_await std::move(lookup);
  if (auto* person = std::get_if<ExternalRecipient>(&outcome)) co_return std::pair{person->email, person->name};
  if (auto* company = std::get_if<CompanyAttendeesPreview>(&outcome)) {
    co_return err(fmt::format("Who should I invite at {}? Pick a contact first.", company->company_name));
  }
  if (auto* failed = std::get_if<RecipientLookupFailed>(&outcome)) co_return err(std::move(failed->message));
  co_return err(not_found_text(extract_calendar_query(intent)));
}

net::Task<std::optional<std::string>> meeting_title_for_intent(ClientSource clients, std::string intent) {
  const std::string query = extract_calendar_query(intent);
  if (query.size() < kShortestQuery || !contains(ascii_lower(intent), " with ")) co_return std::nullopt;
  const std::string q = ascii_lower(query);
  auto request = clients();
  auto client = co_await std::move(request);
  if (!client) co_return std::nullopt;
  net::CancelToken no_limit;
  auto contacts = co_await client->list_contacts(std::move(no_limit));
  if (!contacts) co_return std::nullopt;

  std::optional<std::string> label;
  for (const protocol::CrmContact& contact : *contacts) {
    const std::string full = ascii_lower(scheduling::contact_full_name(contact));
    const bool by_name = contains(full, q) || every_word_occurs(q, full);
    if (contact.company_name) {
      const std::string company = ascii_lower(*contact.company_name);
      const bool by_company = company == q || contains(company, q) || contains(q, company);
      if (!by_name && !by_company) continue;
      if (!trim(*contact.company_name).empty()) {
        label = *contact.company_name;
      } else if (by_name) {
        label = std::string(trim(contact.first_name));
      } else {
        continue;
      }
    } else {
      if (!by_name) continue;
      label = std::string(trim(contact.first_name));
    }
    break;
  }
  if (!label) co_return std::nullopt;

  std::optional<std::string> team;
  net::CancelToken no_team_limit;
  auto members = co_await client->list_team_members(std::move(no_team_limit));
  if (members && !trim(members->team_name).empty()) {
    team = members->team_name;
  } else {
    net::CancelToken no_teams_limit;
    auto teams = co_await client->list_teams(std::move(no_teams_limit));
    if (teams) team = protocol::active_team_name(*teams);
  }
  const std::string objective = scheduling::default_meeting_objective(intent);
  co_return scheduling::scheduling_meeting_subject(*label, team ? std::optional<std::string_view>(*team) : std::nullopt,
                                                   objective);
}

net::Task<Result<PlannedAction, std::string>> plan_direct_book(SchedulingContext context, std::string intent) {
  auto start = scheduling::parse_meeting_datetime(intent, context.reference.offset_minutes, context.reference.now,
                                                  context.reference.offset_at);
  if (!start) co_return err(std::string("What time should I schedule this meeting?"));
  auto booked = book_at(context, intent, std::move(*start));
  co_return co_await std::move(booked);
}

net::Task<Result<PlannedAction, std::string>> plan_outbound_meeting_create(SchedulingContext context,
                                                                           std::string intent) {
  std::string start = scheduling::default_outbound_meeting_start_iso(
      context.reference.offset_minutes, context.reference.now, context.reference.offset_at);
  auto booked = book_at(context, intent, std::move(start));
  co_return co_await std::move(booked);
}

Result<std::string, std::string> follow_up_request(const FollowUpContact& contact) {
  std::string target;
  if (contact.email && contains(trim(*contact.email), "@")) {
    target = std::string(trim(*contact.email));
  } else if (contact.name && !trim(*contact.name).empty()) {
    target = std::string(trim(*contact.name));
  } else {
    return err(std::string("Link a contact with an email before scheduling a follow-up meeting."));
  }
  std::string request = fmt::format("send a meeting to {}", target);
  if (contact.note && !trim(*contact.note).empty()) {
    // Cut back to a whole character, so the request stays valid UTF-8.
    request += fmt::format(" about {}", cut_at_char_boundary(trim(*contact.note), kLongestFollowUpNote));
  }
  return request;
}

net::Task<Result<ActPreview, std::string>> schedule_post_call_followup(ActHandle& act, SetVoroState set_state,
                                                                       SchedulingContext context,
                                                                       FollowUpContact contact) {
  const std::uint64_t generation = act.generation();
  auto request = follow_up_request(contact);
  if (!request) co_return err(std::move(request.error()));
  auto planning = plan_outbound_meeting_create(std::move(context), std::move(*request));
  auto planned = co_await std::move(planning);
  if (!planned) co_return err(std::move(planned.error()));
  if (!act.store_pending_if_current(generation, std::move(planned->plan), std::move(planned->summary),
                                    PendingOrigin::kRequest)) {
    (void)set_state(VoroState::Capturing);
    co_return err(std::string(kAccountChangedText));
  }
  if (auto set = set_state(VoroState::Confirm); !set) co_return err(std::move(set.error()));
  co_return std::move(planned->preview);
}

}  // namespace voro::act
