#pragma once
// How far the Voro service goes in filing CRM changes after customer e-mail and meetings, one level per team.
// The service applies the level; the desktop only carries it.
//
//   GET   /v1/team/autopilot                                 TeamAutopilotResponse
//   PATCH /v1/team/autopilot with UpdateTeamAutopilotRequest  TeamAutopilotResponse
// The web interface sends the whole request as the command's `autopilot` argument:
// {"autopilot": {"autopilot": "suggest"}}.

#include <cstdint>

#include "protocol/json/descriptor.h"

namespace voro::protocol::team_autopilot {

// kOff records who the user talked to and never changes the pipeline; kSuggest queues stage changes for
// review; kAutoFile files early-stage changes itself, each visible and undoable in review.
enum class AutopilotLevel : std::uint8_t { kOff, kSuggest, kAutoFile };
const json::EnumDesc& describe(json::Tag<AutopilotLevel>);

struct TeamAutopilotResponse {
  AutopilotLevel autopilot = AutopilotLevel::kOff;
};
const json::RecordDesc& describe(json::Tag<TeamAutopilotResponse>);

struct UpdateTeamAutopilotRequest {
  AutopilotLevel autopilot = AutopilotLevel::kOff;
};
const json::RecordDesc& describe(json::Tag<UpdateTeamAutopilotRequest>);

}  // namespace voro::protocol::team_autopilot
