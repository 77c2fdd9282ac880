#pragma once
// The act planner's own ways to a plan beside the Voro service's planner: requests to cancel or move a meeting and
// scheduling requests go to the local planners first; two kinds of failed service plan fall back to them; an
// e-mail plan that should have been an invite is booked instead; and a plan's single calendar event gets a
// meeting title and the matching company contacts. The planner decides where each applies and how it ends.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "act/preview.h"
#include "act/scheduling_planners.h"
#include "base/result.h"
#include "net/runtime.h"
#include "protocol/action_plan.h"
#include "protocol/crm_contact.h"

namespace voro::act {

// A preview to show as it is (nothing stored), or a plan to store as the pending action with its preview.
using RouteOutcome = std::variant<ActPreview, PlannedAction>;

// Cancel or move requests: the candidate events to choose from; none when the request asks neither.
net::Task<std::optional<Result<ActPreview, std::string>>> calendar_change_route(SchedulingContext context,
                                                                                std::string intent);
// Invite at the default time, booking at a named time, or proposing open times, in that order; none when the
// request is none of them.
net::Task<std::optional<Result<RouteOutcome, std::string>>> scheduling_route(SchedulingContext context,
                                                                             std::string intent);
// The service could not tell which event was meant: the delete or update candidates. None when the error says
// nothing of the kind or that route failed too (its text is dropped: the service's error is the one to show).
net::Task<std::optional<ActPreview>> missing_event_route(SchedulingContext context, std::string intent,
                                                         std::string error_text);
// The service failed on a meeting request without a time: propose open times instead. None when that does not
// apply or fails.
net::Task<std::optional<ActPreview>> propose_times_route(SchedulingContext context, std::string intent,
                                                         std::string error_text);

// An e-mail-only plan for a request that asks for a meeting.
bool should_intercept_email_plan(const protocol::ActionPlan& plan, std::string_view intent,
                                 const scheduling::ReferenceTime& reference);
// The booking that replaces such a plan: direct booking at a named time, else an invite at the default time;
// none when the request suits neither.
net::Task<std::optional<Result<PlannedAction, std::string>>> try_calendar_create_intercept(SchedulingContext context,
                                                                                           std::string intent);

// Which contacts of the company a request names to invite: nothing to change, one address to add, or a choice.
struct NoCompanyAttendees {};
using CompanyAttendees = std::variant<NoCompanyAttendees, std::string, CompanyAttendeesPreview>;

// The match itself over the CRM's contacts, in list order; `known` are the event's attendees.
CompanyAttendees company_attendees(const std::vector<protocol::CrmContact>& contacts, std::string_view query,
                                   const std::vector<std::string>& known);
// Fetches the contacts once; every failure means nothing to change.
net::Task<CompanyAttendees> resolve_company_attendees(ClientSource clients, std::string intent,
                                                      CalendarEventPreview event);

// The single calendar event of a service plan: the meeting's title when the request names a known contact, and
// the company's contacts as attendees. Failures leave the preview as it was.
net::Task<ActPreview> enrich_single_calendar_event(SchedulingContext context, std::string intent,
                                                   ActPreview preview);

}  // namespace voro::act
