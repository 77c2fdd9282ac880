#include "act/planner_routes.h"

#include <algorithm>
#include <unordered_set>

#include "act/calendar_changes.h"
#include "act/intent_gate.h"
#include "act/intent_keywords.h"
#include "act/request_text.h"
#include "act/scheduling_intent.h"
#include "base/email_extract.h"
#include "base/text.h"

namespace voro::act {
namespace {

// Each planner is started before it is awaited: GCC 12 destroys temporaries of a co_await operand twice.
net::Task<Result<ActPreview, std::string>> calendar_change(const SchedulingContext& context, const std::string& intent,
                                                           bool delete_it) {
  return delete_it ? plan_calendar_delete(context, intent) : plan_calendar_update(context, intent);
}

std::string attendee_name(const protocol::CrmContact& contact, std::string_view email) {
  const std::string_view first = trim(contact.first_name);
  const std::string_view last = contact.last_name ? trim(*contact.last_name) : std::string_view();
  if (!last.empty()) return std::string(first) + " " + std::string(last);
  if (!first.empty()) return std::string(first);
  return std::string(email.substr(0, email.find('@')));
}

}  // namespace

net::Task<std::optional<Result<ActPreview, std::string>>> calendar_change_route(SchedulingContext context,
                                                                                std::string intent) {
  const bool delete_it = is_calendar_delete_intent(intent);
  if (!delete_it && !is_calendar_update_intent(intent)) co_return std::nullopt;
  auto planning = calendar_change(context, intent, delete_it);
  co_return co_await std::move(planning);
}

net::Task<std::optional<Result<RouteOutcome, std::string>>> scheduling_route(SchedulingContext context,
                                                                             std::string intent) {
  const auto& reference = context.reference;
  const bool outbound = should_outbound_create(intent, reference);
  if (outbound || should_direct_book(intent, reference)) {
    auto planning = outbound ? plan_outbound_meeting_create(context, intent) : plan_direct_book(context, intent);
    auto planned = co_await std::move(planning);
    if (!planned) co_return err(std::move(planned.error()));
    co_return RouteOutcome(std::move(*planned));
  }
  if (!is_coordinate_intent(intent, reference)) co_return std::nullopt;
  auto planning = plan_coordinate(context, intent, std::nullopt, std::nullopt);
  auto proposal = co_await std::move(planning);
  if (!proposal) co_return err(std::move(proposal.error()));
  co_return RouteOutcome(std::move(*proposal));
}

net::Task<std::optional<ActPreview>> missing_event_route(SchedulingContext context, std::string intent,
                                                         std::string error_text) {
  if (!mentions_missing_event(error_text)) co_return std::nullopt;
  auto planning = calendar_change(context, intent, has_delete_verb(ascii_lower(intent)));
  auto candidates = co_await std::move(planning);
  if (!candidates) co_return std::nullopt;
  co_return std::move(*candidates);
}

net::Task<std::optional<ActPreview>> propose_times_route(SchedulingContext context, std::string intent,
                                                         std::string error_text) {
  if (!should_fallback_to_propose_slots(error_text, intent, context.reference)) co_return std::nullopt;
  const std::optional<std::string> address = extract_email_from_text(intent);
  std::optional<std::string> name;
  if (address) name = prospect_display_name(intent, *address);
  auto planning = plan_coordinate(context, intent, address, std::move(name));
  auto proposal = co_await std::move(planning);
  if (!proposal) co_return std::nullopt;
  co_return std::move(*proposal);
}

bool should_intercept_email_plan(const protocol::ActionPlan& plan, std::string_view intent,
                                 const scheduling::ReferenceTime& reference) {
  const auto sends = [](const protocol::ActionStep& step) { return step.action == "composio_gmail_send"; };
  const auto books = [](const protocol::ActionStep& step) { return step.action.starts_with("composio_calendar"); };
  return std::any_of(plan.steps.begin(), plan.steps.end(), sends) &&
         std::none_of(plan.steps.begin(), plan.steps.end(), books) && should_prefer_calendar_create(intent, reference);
}

net::Task<std::optional<Result<PlannedAction, std::string>>> try_calendar_create_intercept(SchedulingContext context,
                                                                                           std::string intent) {
  const bool direct = should_direct_book(intent, context.reference);
  if (!direct && !should_outbound_create(intent, context.reference)) co_return std::nullopt;
  auto planning = direct ? plan_direct_book(context, intent) : plan_outbound_meeting_create(context, intent);
  co_return co_await std::move(planning);
}

CompanyAttendees company_attendees(const std::vector<protocol::CrmContact>& contacts, std::string_view query,
                                   const std::vector<std::string>& known) {
  const std::string q = ascii_lower(query);
  std::optional<std::string> company;
  for (const protocol::CrmContact& contact : contacts) {
    if (!contact.company_name) continue;
    const std::string_view name = trim(*contact.company_name);
    if (name.empty()) continue;
    const std::string c = ascii_lower(name);
    if (c == q || contains(c, q) || contains(q, c)) {
      company = std::string(name);
      break;
    }
  }
  if (!company) return NoCompanyAttendees{};

  const std::string company_key = ascii_lower(*company);
  std::unordered_set<std::string> taken;
  for (const std::string& address : known) taken.insert(ascii_lower(address));
  std::vector<CompanyAttendeeCandidate> candidates;
  for (const protocol::CrmContact& contact : contacts) {
    // The stored name as it is: the same length and letters, ignoring ASCII case only.
    if (!contact.company_name || ascii_lower(*contact.company_name) != company_key) continue;
    if (!contact.email) continue;
    const std::string_view email = trim(*contact.email);
    if (!contains(email, "@") || !taken.insert(ascii_lower(email)).second) continue;
    candidates.push_back({attendee_name(contact, email), std::string(email)});
  }
  if (candidates.empty()) return NoCompanyAttendees{};
  if (candidates.size() == 1) return std::move(candidates.front().email);
  return CompanyAttendeesPreview{std::move(*company), std::move(candidates)};
}

net::Task<CompanyAttendees> resolve_company_attendees(ClientSource clients, std::string intent,
                                                      CalendarEventPreview event) {
  const std::string query = extract_calendar_query(intent);
  if (query.size() < kShortestQuery) co_return NoCompanyAttendees{};
  auto request = clients();
  auto client = co_await std::move(request);
  if (!client) co_return NoCompanyAttendees{};
  net::CancelToken no_limit;
  auto contacts = co_await client->list_contacts(std::move(no_limit));
  if (!contacts) co_return NoCompanyAttendees{};
  co_return company_attendees(*contacts, query, event.attendees);
}

net::Task<ActPreview> enrich_single_calendar_event(SchedulingContext context, std::string intent,
                                                   ActPreview preview) {
  auto naming = meeting_title_for_intent(context.clients, intent);
  if (auto title = co_await std::move(naming)) preview.calendars.front().title = std::move(*title);
  auto matching = resolve_company_attendees(context.clients, intent, preview.calendars.front());
  CompanyAttendees attendees = co_await std::move(matching);
  if (auto* address = std::get_if<std::string>(&attendees)) {
    std::vector<std::string>& invited = preview.calendars.front().attendees;
    const std::string key = ascii_lower(*address);
    const bool known = std::any_of(invited.begin(), invited.end(),
                                   [&](const std::string& attendee) { return ascii_lower(attendee) == key; });
    if (!known) invited.push_back(std::move(*address));
  } else if (auto* choice = std::get_if<CompanyAttendeesPreview>(&attendees)) {
    preview.calendar_attendees = std::move(*choice);
  }
  co_return preview;
}

}  // namespace voro::act
