#pragma once
// Changing what the session stands for: switching the active team and leaving it. Both cross the account
// boundary first (live capture, streams and the meeting window stop; the pending action is dropped), then ask
// the service, renew the session so the new token names the new team, hand the tokens to the ask gateway, let
// the surface gate decide again, and tell the pages with "auth:signed-in" (null). A switch also moves onboarding
// on for the new membership. A failing step ends the command; nothing done before it is undone.

#include <string>
#include <string_view>

#include "ipc/app_handle.h"
#include "net/runtime.h"
#include "protocol/team.h"
#include "team/team_requests.h"

namespace voro::team {

inline constexpr std::string_view kSwitchBoundaryText = "stop live capture before team switch: {}";
inline constexpr std::string_view kLeaveBoundaryText = "stop live capture before leaving a team: {}";

TeamAnswer<protocol::SwitchTeamResponse> switch_active_team(net::Runtime& runtime, ipc::App& app, std::string team_id);
TeamAnswer<protocol::LeaveTeamResponse> leave_team(net::Runtime& runtime, ipc::App& app);

}  // namespace voro::team
