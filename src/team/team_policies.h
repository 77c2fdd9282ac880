#pragma once
// The team's policies as the service keeps them: the autopilot level, the business frame and the Drive policy.
// A change arrives as the whole request record in one argument and is read here, before any session work, so
// a malformed change is answered with the reader's own text and nothing is sent. The Drive pair stands behind
// the team's "drive" flag, asked before anything else.

#include <nlohmann/json.hpp>

#include "net/runtime.h"
#include "protocol/team_autopilot.h"
#include "protocol/team_business_frame.h"
#include "protocol/team_drive_policy.h"
#include "team/team_requests.h"

namespace voro::team {

TeamAnswer<protocol::team_autopilot::TeamAutopilotResponse> get_autopilot(net::Runtime& runtime);
TeamAnswer<protocol::team_autopilot::TeamAutopilotResponse> patch_autopilot(net::Runtime& runtime,
                                                                           nlohmann::json request);
TeamAnswer<protocol::team_business_frame::TeamBusinessFrameResponse> get_business_frame(net::Runtime& runtime);
TeamAnswer<protocol::team_business_frame::TeamBusinessFrameResponse> patch_business_frame(net::Runtime& runtime,
                                                                                         nlohmann::json request);
TeamAnswer<protocol::drive::TeamDrivePolicyResponse> get_drive_policy(net::Runtime& runtime);
TeamAnswer<protocol::drive::TeamDrivePolicyResponse> patch_drive_policy(net::Runtime& runtime,
                                                                       nlohmann::json request);

}  // namespace voro::team
