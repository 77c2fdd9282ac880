#pragma once
// The records of the user's teams and the active team's members.
//
//   GET    /v1/teams                              -> TeamListResponse
//   POST   /v1/teams/active                       SwitchTeamRequest -> SwitchTeamResponse
//   PATCH  /v1/team                               RenameTeamRequest -> RenameTeamResponse
//   POST   /v1/team/leave                         {} -> LeaveTeamResponse
//   GET    /v1/team/members                       -> TeamMembersResponse
//   DELETE /v1/team/members/{user_id}             -> RemoveTeamMemberResponse
//   PATCH  /v1/team/members/{user_id}/role        UpdateMemberRoleRequest -> TeamMember
//   PATCH  /v1/team/members/{user_id}/sales-role  handoff::UpdateMemberSalesRoleRequest -> TeamMember
//   POST   /v1/team/reset-data                    ResetTeamDataRequest -> ResetTeamDataResponse
//
// The team commands hand every response to the web interface whole, as a generic value with sorted keys, except
// ResetTeamDataResponse, which keeps declaration order (it is also the payload of the data-reset event).
// Scheduling reads the team list and the member list for its own use. Texts pass through unchecked.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json/descriptor.h"
#include "protocol/sales_role.h"
#include "protocol/team_invite.h"

namespace voro::protocol {

// "Voro": the team name to use when the Voro service gives none. A fresh text on each call.
std::string default_team_name();

// `role` is the user's role as free text; the web interface tells apart "owner", "admin" and "rep".
struct TeamSummary {
  std::string id;  // what SwitchTeamRequest sends as `team_id`
  std::string name;
  std::string agent_id;
  std::string role;
  bool is_active = false;
};
const json::RecordDesc& describe(json::Tag<TeamSummary>);

struct TeamListResponse {
  std::vector<TeamSummary> teams;
};
const json::RecordDesc& describe(json::Tag<TeamListResponse>);

// The name of the first team marked active, in list order; none when no team is.
std::optional<std::string> active_team_name(const TeamListResponse& list);

struct SwitchTeamRequest {
  std::string team_id;
};
const json::RecordDesc& describe(json::Tag<SwitchTeamRequest>);

struct SwitchTeamResponse {
  TeamSummary team;
};
const json::RecordDesc& describe(json::Tag<SwitchTeamResponse>);

struct RenameTeamRequest {
  std::string name;
};
const json::RecordDesc& describe(json::Tag<RenameTeamRequest>);

struct RenameTeamResponse {
  TeamSummary team;
};
const json::RecordDesc& describe(json::Tag<RenameTeamResponse>);

struct LeaveTeamResponse {
  bool left = false;
  std::optional<TeamSummary> active_team;  // the team the user is in afterwards, when there is one
};
const json::RecordDesc& describe(json::Tag<LeaveTeamResponse>);

// `role` is free text as in TeamSummary; `user_id` fills the member paths.
struct TeamMember {
  std::string user_id;
  std::string name;
  std::string email;
  std::string role;
  std::optional<handoff::SalesRole> sales_role;
  bool is_self = false;
};
const json::RecordDesc& describe(json::Tag<TeamMember>);

struct TeamMembersResponse {
  std::string team_name = default_team_name();
  std::vector<TeamMember> members;
};
const json::RecordDesc& describe(json::Tag<TeamMembersResponse>);

struct RemoveTeamMemberResponse {
  bool removed = false;
  std::string user_id;
};
const json::RecordDesc& describe(json::Tag<RemoveTeamMemberResponse>);

struct UpdateMemberRoleRequest {
  TeamInviteRole role = TeamInviteRole::kRep;
};
const json::RecordDesc& describe(json::Tag<UpdateMemberRoleRequest>);

// `confirm` is the text the user typed, as typed; the command sends it only when it trims to "RESET".
struct ResetTeamDataRequest {
  std::string confirm;
};
const json::RecordDesc& describe(json::Tag<ResetTeamDataRequest>);

// What became of the new synchronisation of one provider's data after a reset.
enum class ResetProviderResyncStatus : std::uint8_t { kQueued, kNotConnected, kFailed };
const json::EnumDesc& describe(json::Tag<ResetProviderResyncStatus>);

// A status the service leaves out counts as failed: nothing says it was queued.
struct ResetTeamDataResponse {
  bool reset = false;
  ResetProviderResyncStatus gmail_resync = ResetProviderResyncStatus::kFailed;
  ResetProviderResyncStatus calendar_resync = ResetProviderResyncStatus::kFailed;
};
const json::RecordDesc& describe(json::Tag<ResetTeamDataResponse>);

}  // namespace voro::protocol
