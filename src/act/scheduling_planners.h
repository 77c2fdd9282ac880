#pragma once
// The scheduling agent's planners. Coordinate: propose open times to someone by e-mail (a preview to edit; nothing
// is stored). Direct booking: one 30-minute calendar event at the time the request names. Outbound: the same event
// at the next weekday 10:00 when no time was named. The booking planners only build the plan; their caller stores
// it as the pending action.

#include <optional>
#include <string>
#include <utility>

#include "act/act_handle.h"
#include "act/client_source.h"
#include "act/compose.h"
#include "act/preview.h"
#include "base/result.h"
#include "net/runtime.h"
#include "protocol/action_plan.h"
#include "scheduling/reference_time.h"

namespace voro::act {

// A plan to store as the pending action, with its preview and the summary stored beside it.
struct PlannedAction {
  ActPreview preview;
  protocol::ActionPlan plan;
  std::string summary;
};

// Where the planners stand: the clients for their requests, now with the local offset, and the zone's label.
struct SchedulingContext {
  ClientSource clients;
  scheduling::ReferenceTime reference;
  std::string tz_label;
};

// The proposal preview, or the picker when a company has several contacts. A chosen e-mail skips the lookup.
net::Task<Result<ActPreview, std::string>> plan_coordinate(SchedulingContext context, std::string intent,
                                                           std::optional<std::string> chosen_email,
                                                           std::optional<std::string> chosen_name);

net::Task<Result<PlannedAction, std::string>> plan_direct_book(SchedulingContext context, std::string intent);
net::Task<Result<PlannedAction, std::string>> plan_outbound_meeting_create(SchedulingContext context,
                                                                           std::string intent);

// The one invitee of a booking: an address written in the request, else the CRM's one matching person.
net::Task<Result<std::pair<std::string, std::string>, std::string>> resolve_direct_book_recipient(
    ClientSource clients, std::string intent);
// "{company} <> {team}: {objective}" for a request "with" a known contact; none whenever anything is missing.
net::Task<std::optional<std::string>> meeting_title_for_intent(ClientSource clients, std::string intent);

// The contact linked to a finished call, as the web interface passes it.
struct FollowUpContact {
  std::optional<std::string> email;
  std::optional<std::string> name;
  std::optional<std::string> note;
};

// "send a meeting to {address or name}" plus " about {note}" (the trimmed note, at most 160 bytes); the error when
// the contact has neither an address with "@" nor a name.
Result<std::string, std::string> follow_up_request(const FollowUpContact& contact);

// Plans a follow-up meeting with the contact at the default outbound start and stores it as the pending action
// (Confirm), unless the account changed since the call began (Capturing and the account-changed text).
net::Task<Result<ActPreview, std::string>> schedule_post_call_followup(ActHandle& act, SetVoroState set_state,
                                                                       SchedulingContext context,
                                                                       FollowUpContact contact);

}  // namespace voro::act
