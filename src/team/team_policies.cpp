#include "team/team_policies.h"

#include "feature_flags/feature_flags.h"
#include "protocol/json/record.h"
#include "team/team_frame.h"

namespace voro::team {
namespace {

namespace autopilot = protocol::team_autopilot;
namespace business = protocol::team_business_frame;
namespace drive = protocol::drive;

// Reads the whole change first; its reader's text is the answer when it does not read.
template <class Response, class Request>
TeamAnswer<Response> patch_policy(net::Runtime& runtime, std::string path, nlohmann::json request) {
  auto change = protocol::json::from_value<Request>(request);
  if (!change) co_return err(change.error().text());
  co_return co_await frame::patch<Response>(runtime, std::move(path), std::move(change.value()));
}

}  // namespace

TeamAnswer<autopilot::TeamAutopilotResponse> get_autopilot(net::Runtime& runtime) {
  return frame::get<autopilot::TeamAutopilotResponse>(runtime, "/v1/team/autopilot");
}

TeamAnswer<autopilot::TeamAutopilotResponse> patch_autopilot(net::Runtime& runtime, nlohmann::json request) {
  return patch_policy<autopilot::TeamAutopilotResponse, autopilot::UpdateTeamAutopilotRequest>(
      runtime, "/v1/team/autopilot", std::move(request));
}

TeamAnswer<business::TeamBusinessFrameResponse> get_business_frame(net::Runtime& runtime) {
  return frame::get<business::TeamBusinessFrameResponse>(runtime, "/v1/team/business-frame");
}

TeamAnswer<business::TeamBusinessFrameResponse> patch_business_frame(net::Runtime& runtime, nlohmann::json request) {
  return patch_policy<business::TeamBusinessFrameResponse, business::UpdateTeamBusinessFrameRequest>(
      runtime, "/v1/team/business-frame", std::move(request));
}

TeamAnswer<drive::TeamDrivePolicyResponse> get_drive_policy(net::Runtime& runtime) {
  if (auto gate = services::feature_gate(services::kDriveFlag); !gate) co_return err(gate.error());
  co_return co_await frame::get<drive::TeamDrivePolicyResponse>(runtime, "/v1/team/drive-policy");
}

TeamAnswer<drive::TeamDrivePolicyResponse> patch_drive_policy(net::Runtime& runtime, nlohmann::json request) {
  if (auto gate = services::feature_gate(services::kDriveFlag); !gate) co_return err(gate.error());
  co_return co_await patch_policy<drive::TeamDrivePolicyResponse, drive::UpdateTeamDrivePolicyRequest>(
      runtime, "/v1/team/drive-policy", std::move(request));
}

}  // namespace voro::team
