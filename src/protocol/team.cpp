#include "protocol/team.h"

#include "protocol/json/record.h"

namespace voro::protocol {

std::string default_team_name() { return "Voro"; }

const json::RecordDesc& describe(json::Tag<TeamSummary>) {
  static const json::RecordDesc desc = json::record<TeamSummary>("TeamSummary", {
      json::required<&TeamSummary::id>("id"),
      json::required<&TeamSummary::name>("name"),
      json::required<&TeamSummary::agent_id>("agent_id"),
      json::required<&TeamSummary::role>("role"),
      json::required<&TeamSummary::is_active>("is_active"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<TeamListResponse>) {
  static const json::RecordDesc desc = json::record<TeamListResponse>("TeamListResponse", {
      json::required<&TeamListResponse::teams>("teams"),
  });
  return desc;
}

std::optional<std::string> active_team_name(const TeamListResponse& list) {
  for (const TeamSummary& team : list.teams) {
    if (team.is_active) return team.name;
  }
  return std::nullopt;
}

const json::RecordDesc& describe(json::Tag<SwitchTeamRequest>) {
  static const json::RecordDesc desc = json::record<SwitchTeamRequest>("SwitchTeamRequest", {
      json::required<&SwitchTeamRequest::team_id>("team_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<SwitchTeamResponse>) {
  static const json::RecordDesc desc = json::record<SwitchTeamResponse>("SwitchTeamResponse", {
      json::required<&SwitchTeamResponse::team>("team"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<RenameTeamRequest>) {
  static const json::RecordDesc desc = json::record<RenameTeamRequest>("RenameTeamRequest", {
      json::required<&RenameTeamRequest::name>("name"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<RenameTeamResponse>) {
  static const json::RecordDesc desc = json::record<RenameTeamResponse>("RenameTeamResponse", {
      json::required<&RenameTeamResponse::team>("team"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<LeaveTeamResponse>) {
  static const json::RecordDesc desc = json::record<LeaveTeamResponse>("LeaveTeamResponse", {
      json::required<&LeaveTeamResponse::left>("left"),
      json::optional<&LeaveTeamResponse::active_team>("active_team"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<TeamMember>) {
  static const json::RecordDesc desc = json::record<TeamMember>("TeamMember", {
      json::required<&TeamMember::user_id>("user_id"),
      json::required<&TeamMember::name>("name"),
      json::required<&TeamMember::email>("email"),
      json::required<&TeamMember::role>("role"),
      json::optional<&TeamMember::sales_role>("sales_role"),
      json::defaulted<&TeamMember::is_self>("is_self"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<TeamMembersResponse>) {
  static const json::RecordDesc desc = json::record<TeamMembersResponse>("TeamMembersResponse", {
      json::defaulted<&TeamMembersResponse::team_name>("team_name"),
      json::required<&TeamMembersResponse::members>("members"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<RemoveTeamMemberResponse>) {
  static const json::RecordDesc desc = json::record<RemoveTeamMemberResponse>("RemoveTeamMemberResponse", {
      json::required<&RemoveTeamMemberResponse::removed>("removed"),
      json::required<&RemoveTeamMemberResponse::user_id>("user_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<UpdateMemberRoleRequest>) {
  static const json::RecordDesc desc = json::record<UpdateMemberRoleRequest>("UpdateMemberRoleRequest", {
      json::required<&UpdateMemberRoleRequest::role>("role"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ResetTeamDataRequest>) {
  static const json::RecordDesc desc = json::record<ResetTeamDataRequest>("ResetTeamDataRequest", {
      json::required<&ResetTeamDataRequest::confirm>("confirm"),
  });
  return desc;
}

const json::EnumDesc& describe(json::Tag<ResetProviderResyncStatus>) {
  static const json::EnumDesc desc =
      json::enumeration<ResetProviderResyncStatus>({"queued", "not_connected", "failed"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<ResetTeamDataResponse>) {
  static const json::RecordDesc desc = json::record<ResetTeamDataResponse>("ResetTeamDataResponse", {
      json::required<&ResetTeamDataResponse::reset>("reset"),
      json::defaulted<&ResetTeamDataResponse::gmail_resync>("gmail_resync"),
      json::defaulted<&ResetTeamDataResponse::calendar_resync>("calendar_resync"),
  });
  return desc;
}

}  // namespace voro::protocol
