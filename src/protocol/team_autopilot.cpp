#include "protocol/team_autopilot.h"

#include "protocol/json/record.h"

namespace voro::protocol::team_autopilot {

const json::EnumDesc& describe(json::Tag<AutopilotLevel>) {
  static const json::EnumDesc desc = json::enumeration<AutopilotLevel>({"off", "suggest", "auto_file"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<TeamAutopilotResponse>) {
  static const json::RecordDesc desc = json::record<TeamAutopilotResponse>("TeamAutopilotResponse", {
      json::required<&TeamAutopilotResponse::autopilot>("autopilot"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<UpdateTeamAutopilotRequest>) {
  static const json::RecordDesc desc = json::record<UpdateTeamAutopilotRequest>("UpdateTeamAutopilotRequest", {
      json::required<&UpdateTeamAutopilotRequest::autopilot>("autopilot"),
  });
  return desc;
}

}  // namespace voro::protocol::team_autopilot
