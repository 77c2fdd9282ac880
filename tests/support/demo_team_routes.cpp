// The demo team: its name, members, invites, policies and hand-offs, kept in memory and changed by the admin pages.

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/rfc3339.h"
#include "protocol/handoff.h"
#include "protocol/handoff_requests.h"
#include "protocol/json/record.h"
#include "protocol/sales_role.h"
#include "protocol/team.h"
#include "protocol/team_autopilot.h"
#include "protocol/team_business_frame.h"
#include "protocol/team_drive_policy.h"
#include "protocol/team_invite.h"
#include "support/demo_answers.h"
#include "support/demo_routes.h"
#include "support/demo_service.h"
#include "support/test_jwt.h"

namespace voro::testing::demo {
namespace {

namespace json = protocol::json;
namespace handoff = protocol::handoff;

struct TeamData {
  std::mutex mutex;
  std::string name{kDemoTeamName};
  std::vector<protocol::TeamMember> members;
  std::vector<protocol::TeamInviteResponse> invites;
  std::vector<handoff::HandoffSummary> handoffs;
  protocol::team_autopilot::AutopilotLevel autopilot = protocol::team_autopilot::AutopilotLevel::kSuggest;
  protocol::team_business_frame::TeamBusinessFrame frame;
  protocol::drive::TeamDrivePolicy drive;
};

protocol::TeamSummary team_summary(const TeamData& data) {
  return {std::string(kTestTeamId), data.name, std::string(kTestAgentId), "owner", true};
}

// Sam's hand-off of Jane Doe, accepted before the demo starts: the team's list shows it, and nothing waits in
// the demo user's hand-off inbox at the first start.
handoff::HandoffSummary sam_hands_over_jane(const Clock& clock) {
  handoff::HandoffSummary summary;
  summary.id = "demo-handoff-jane";
  summary.team_id = kTestTeamId;
  summary.agent_id = kTestAgentId;
  summary.contact_id = kDemoContactId;
  summary.from_user_id = kDemoTeammateId;
  summary.to_user_id = kTestUserId;
  summary.status = handoff::HandoffStatus::kAccepted;
  summary.created_at = format_rfc3339_utc(clock.wall_now() - std::chrono::hours(72));
  summary.updated_at = summary.created_at;
  summary.accepted_at = summary.created_at;
  summary.brief.version = 1;
  summary.brief.headline = "Jane Doe at Acme Corp is ready for a demo";
  summary.brief.contact = {std::string(kDemoContactId), "Jane Doe", "Acme Corp", "qualified"};
  summary.brief.relationship_summary = "Two calls with Sam; Jane owns the budget for her 8-person AE team.";
  summary.brief.qualification.pain = {"Call notes get lost between reps"};
  summary.brief.qualification.timeline = "Decision in 3 weeks";
  summary.brief.suggested_next_action = "Book the demo for her AE leads.";
  summary.brief.from_user = {std::string(kDemoTeammateId), "Sam Rivera"};
  return summary;
}

std::shared_ptr<TeamData> initial_team(const Clock& clock) {
  auto data = std::make_shared<TeamData>();
  data->members = {{std::string(kTestUserId), "Demo User", std::string(kDemoUserEmail), "owner",
                    protocol::handoff::SalesRole::kAe, true},
                   {std::string(kDemoTeammateId), "Sam Rivera", "sam@demo.example", "rep",
                    protocol::handoff::SalesRole::kSdr, false}};
  protocol::TeamInviteResponse invite;
  invite.id = "demo-invite-priya";
  invite.team_id = kTestTeamId;
  invite.email = "priya@demo.example";
  invite.sales_role = protocol::handoff::SalesRole::kCs;
  invite.expires_at = format_rfc3339_utc(clock.wall_now() + std::chrono::hours(24 * 6));
  invite.delivery_status = "sent";
  data->invites.push_back(std::move(invite));
  data->handoffs.push_back(sam_hands_over_jane(clock));
  data->frame.company_name = "Voro Demo";
  data->frame.product_icp = "A desktop assistant for sales teams of 5 to 50 reps.";
  data->frame.sales_motion = protocol::team_business_frame::SalesMotion::kInboundDemos;
  return data;
}

void install_team_and_members(FakeVoroService& service, const std::shared_ptr<TeamData>& data) {
  service.route("GET", "/v1/teams", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ok(json::to_value(protocol::TeamListResponse{{team_summary(*data)}}));
  });
  service.route("POST", "/v1/teams/active", [data](const ServerRequest& request) {
    auto read = read_body<protocol::SwitchTeamRequest>(request);
    if (!read) return read.error();
    std::lock_guard lock(data->mutex);
    if (read->team_id != kTestTeamId) return not_found("team");
    return ok(json::to_value(protocol::SwitchTeamResponse{team_summary(*data)}));
  });
  service.route("PATCH", "/v1/team", [data](const ServerRequest& request) {
    auto read = read_body<protocol::RenameTeamRequest>(request);
    if (!read || read->name.empty()) return invalid("a team name is required");
    std::lock_guard lock(data->mutex);
    data->name = read->name;
    return ok(json::to_value(protocol::RenameTeamResponse{team_summary(*data)}));
  });
  // The owner of the only team stays in it.
  service.route("POST", "/v1/team/leave", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ok(json::to_value(protocol::LeaveTeamResponse{false, team_summary(*data)}));
  });
  service.route("POST", "/v1/team/reset-data", [](const ServerRequest& request) {
    auto read = read_body<protocol::ResetTeamDataRequest>(request);
    if (!read) return read.error();
    return ok(json::to_value(protocol::ResetTeamDataResponse{true, protocol::ResetProviderResyncStatus::kNotConnected,
                                                             protocol::ResetProviderResyncStatus::kNotConnected}));
  });
  service.route("GET", "/v1/team/members", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ok(json::to_value(protocol::TeamMembersResponse{data->name, data->members}));
  });
  service.route("DELETE", "/v1/team/members/*", [data](const ServerRequest& request) {
    const std::string id = segment_at(request.path, 3);
    std::lock_guard lock(data->mutex);
    const auto removable = [&](const protocol::TeamMember& member) { return member.user_id == id && !member.is_self; };
    if (std::erase_if(data->members, removable) == 0) return not_found("member");
    return ok(json::to_value(protocol::RemoveTeamMemberResponse{true, id}));
  });
  const auto change_member = [data](const ServerRequest& request, auto change) {
    const std::string id = segment_at(request.path, 3);
    std::lock_guard lock(data->mutex);
    for (auto& member : data->members) {
      if (member.user_id != id) continue;
      change(member);
      return ok(json::to_value(member));
    }
    return not_found("member");
  };
  service.route("PATCH", "/v1/team/members/*/role", [change_member](const ServerRequest& request) {
    auto read = read_body<protocol::UpdateMemberRoleRequest>(request);
    if (!read) return read.error();
    return change_member(request, [&](protocol::TeamMember& member) {
      member.role = std::string(json::enum_text(read->role));
    });
  });
  service.route("PATCH", "/v1/team/members/*/sales-role", [change_member](const ServerRequest& request) {
    auto read = read_body<protocol::handoff::UpdateMemberSalesRoleRequest>(request);
    if (!read) return read.error();
    return change_member(request, [&](protocol::TeamMember& member) { member.sales_role = read->sales_role; });
  });
}

void install_invites(FakeVoroService& service, const std::shared_ptr<TeamData>& data, const Clock& clock) {
  service.route("GET", "/v1/team/invites", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ok(json::to_value(protocol::TeamInvitesResponse{data->invites}));
  });
  service.route("POST", "/v1/team/invites", [data, &clock](const ServerRequest& request) {
    auto read = read_body<protocol::CreateTeamInviteRequest>(request);
    if (!read) return read.error();
    if (read->email.find('@') == std::string::npos) return invalid("a valid e-mail address is required");
    protocol::TeamInviteResponse invite;
    invite.id = new_uuid_v4();
    invite.team_id = kTestTeamId;
    invite.email = read->email;
    invite.role = read->role;
    invite.sales_role = read->sales_role;
    invite.expires_at = format_rfc3339_utc(clock.wall_now() + std::chrono::hours(24 * 7));
    invite.delivery_status = "sent";
    std::lock_guard lock(data->mutex);
    data->invites.push_back(invite);
    return ServerResponse::json(201, json::to_value(invite));
  });
  service.route("DELETE", "/v1/team/invites/*", [data](const ServerRequest& request) {
    const std::string id = segment_at(request.path, 3);
    std::lock_guard lock(data->mutex);
    if (std::erase_if(data->invites, [&](const auto& invite) { return invite.id == id; }) == 0) {
      return not_found("invite");
    }
    return ok(json::to_value(protocol::RevokeTeamInviteResponse{true, id}));
  });
  // Invites to other teams for the demo user: none. Accepting an invite (by link or by id) joins the demo team the
  // user is already in.
  service.route("GET", "/v1/team/invites/pending", [](const ServerRequest&) {
    return ok(json::to_value(protocol::PendingTeamInvitesResponse{}));
  });
  const auto accepted = [&clock](const ServerRequest&) {
    protocol::TeamInviteResponse invite;
    invite.id = new_uuid_v4();
    invite.team_id = kTestTeamId;
    invite.email = kDemoUserEmail;
    invite.role = protocol::TeamInviteRole::kAdmin;
    invite.expires_at = format_rfc3339_utc(clock.wall_now());
    invite.accepted_at = invite.expires_at;
    invite.accepted_by_user_id = kTestUserId;
    return ok(json::to_value(invite));
  };
  service.route("POST", "/v1/team/invites/accept", accepted);
  service.route("POST", "/v1/team/invites/*/accept", accepted);
}

void install_policies(FakeVoroService& service, const std::shared_ptr<TeamData>& data) {
  namespace autopilot = protocol::team_autopilot;
  namespace business = protocol::team_business_frame;
  service.route("GET", "/v1/team/autopilot", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ok(json::to_value(autopilot::TeamAutopilotResponse{data->autopilot}));
  });
  service.route("PATCH", "/v1/team/autopilot", [data](const ServerRequest& request) {
    auto read = read_body<autopilot::UpdateTeamAutopilotRequest>(request);
    if (!read) return read.error();
    std::lock_guard lock(data->mutex);
    data->autopilot = read->autopilot;
    return ok(json::to_value(autopilot::TeamAutopilotResponse{data->autopilot}));
  });
  service.route("GET", "/v1/team/business-frame", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ok(json::to_value(business::TeamBusinessFrameResponse{data->frame}));
  });
  service.route("PATCH", "/v1/team/business-frame", [data](const ServerRequest& request) {
    auto read = read_body<business::UpdateTeamBusinessFrameRequest>(request);
    if (!read) return read.error();
    std::lock_guard lock(data->mutex);
    data->frame = read->frame;
    return ok(json::to_value(business::TeamBusinessFrameResponse{data->frame}));
  });
  service.route("GET", "/v1/team/drive-policy", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ok(json::to_value(protocol::drive::TeamDrivePolicyResponse{data->drive}));
  });
  service.route("PATCH", "/v1/team/drive-policy", [data](const ServerRequest& request) {
    auto read = read_body<protocol::drive::UpdateTeamDrivePolicyRequest>(request);
    if (!read) return read.error();
    std::lock_guard lock(data->mutex);
    data->drive = read->drive;
    return ok(json::to_value(protocol::drive::TeamDrivePolicyResponse{data->drive}));
  });
}

void install_handoffs(FakeVoroService& service, const std::shared_ptr<TeamData>& data, const Clock& clock) {
  // The inbox holds what waits for the demo user; the team list holds every hand-off.
  service.route("GET", "/v1/handoffs", [data](const ServerRequest&) {
    handoff::HandoffListResponse inbox;
    std::lock_guard lock(data->mutex);
    for (const auto& summary : data->handoffs) {
      if (summary.to_user_id == kTestUserId && summary.status == handoff::HandoffStatus::kPending) {
        inbox.handoffs.push_back(summary);
      }
    }
    return ok(json::to_value(inbox));
  });
  service.route("GET", "/v1/handoffs/team", [data](const ServerRequest&) {
    std::lock_guard lock(data->mutex);
    return ok(json::to_value(handoff::HandoffListResponse{data->handoffs}));
  });
  service.route("POST", "/v1/handoffs", [data, &clock](const ServerRequest& request) {
    auto read = read_body<handoff::CreateHandoffRequest>(request);
    if (!read) return read.error();
    handoff::HandoffSummary summary = sam_hands_over_jane(clock);
    summary.id = new_uuid_v4();
    summary.status = handoff::HandoffStatus::kPending;
    summary.created_at = format_rfc3339_utc(clock.wall_now());
    summary.updated_at = summary.created_at;
    summary.accepted_at.reset();
    summary.contact_id = read->contact_id;
    summary.deal_id = read->deal_id;
    summary.from_user_id = kTestUserId;
    summary.to_user_id = read->to_user_id.value_or(std::string(kDemoTeammateId));
    summary.type = read->type;
    summary.trigger = handoff::HandoffTrigger::kManual;
    summary.note = read->note;
    summary.brief.from_user = {std::string(kTestUserId), "Demo User"};
    std::lock_guard lock(data->mutex);
    data->handoffs.push_back(summary);
    return ServerResponse::json(201, json::to_value(summary));
  });
  const auto change = [data, &clock](const ServerRequest& request, auto apply) {
    const std::string id = segment_at(request.path, 2);
    std::lock_guard lock(data->mutex);
    for (auto& summary : data->handoffs) {
      if (summary.id != id) continue;
      apply(summary);
      summary.updated_at = format_rfc3339_utc(clock.wall_now());
      return ok(json::to_value(summary));
    }
    return not_found("handoff");
  };
  service.route("POST", "/v1/handoffs/*/accept", [change, &clock](const ServerRequest& request) {
    return change(request, [&](handoff::HandoffSummary& summary) {
      summary.status = handoff::HandoffStatus::kAccepted;
      summary.accepted_at = format_rfc3339_utc(clock.wall_now());
    });
  });
  service.route("POST", "/v1/handoffs/*/decline", [change](const ServerRequest& request) {
    auto read = read_body<handoff::DeclineHandoffRequest>(request);
    if (!read) return read.error();
    return change(request, [&](handoff::HandoffSummary& summary) {
      summary.status = handoff::HandoffStatus::kDeclined;
      summary.decline_reason = read->reason;
    });
  });
  service.route("POST", "/v1/handoffs/*/reassign", [change](const ServerRequest& request) {
    auto read = read_body<handoff::ReassignHandoffRequest>(request);
    if (!read) return read.error();
    return change(request, [&](handoff::HandoffSummary& summary) { summary.to_user_id = read->to_user_id; });
  });
}

}  // namespace

void install_team_routes(FakeVoroService& service, const Clock& clock) {
  const auto data = initial_team(clock);
  install_team_and_members(service, data);
  install_invites(service, data, clock);
  install_policies(service, data);
  install_handoffs(service, data, clock);
}

}  // namespace voro::testing::demo
