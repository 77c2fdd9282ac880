#pragma once
// Hand-offs between team members: the pending ones addressed to the user, the team's, and creating, accepting,
// declining and reassigning one. The service keeps every hand-off and decides who may do what; each command is
// one request behind the team's "handoff_workflows" flag: with the flag off the lists are empty and the actions
// answer the flag's refusal, with no session work. Ids go into paths through client::route.

#include <optional>
#include <string>

#include "net/runtime.h"
#include "protocol/handoff.h"
#include "team/team_requests.h"

namespace voro::team {

// Always the pending hand-offs addressed to the user, whatever the caller sends.
TeamAnswer<protocol::handoff::HandoffListResponse> list_handoffs_inbox(net::Runtime& runtime);
TeamAnswer<protocol::handoff::HandoffListResponse> list_handoffs_team(net::Runtime& runtime);
// Starts a hand-off to an account executive; absent values are left out of the body.
TeamAnswer<protocol::handoff::HandoffSummary> create_handoff(net::Runtime& runtime, std::string contact_id,
                                                            std::optional<std::string> deal_id,
                                                            std::optional<std::string> to_user_id,
                                                            std::optional<std::string> note);
TeamAnswer<protocol::handoff::HandoffSummary> accept_handoff(net::Runtime& runtime, std::string handoff_id);
TeamAnswer<protocol::handoff::HandoffSummary> decline_handoff(net::Runtime& runtime, std::string handoff_id,
                                                             std::optional<std::string> reason);
TeamAnswer<protocol::handoff::HandoffSummary> reassign_handoff(net::Runtime& runtime, std::string handoff_id,
                                                              std::string to_user_id);

}  // namespace voro::team
