#include "protocol/team_invite.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::EnumDesc& describe(json::Tag<TeamInviteRole>) {
  static const json::EnumDesc desc = json::enumeration<TeamInviteRole>({"admin", "rep"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<CreateTeamInviteRequest>) {
  static const json::RecordDesc desc = json::record<CreateTeamInviteRequest>("CreateTeamInviteRequest", {
      json::required<&CreateTeamInviteRequest::email>("email"),
      json::required<&CreateTeamInviteRequest::role>("role"),
      json::optional<&CreateTeamInviteRequest::sales_role>("sales_role"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<PreviousTeamSummary>) {
  static const json::RecordDesc desc = json::record<PreviousTeamSummary>("PreviousTeamSummary", {
      json::required<&PreviousTeamSummary::id>("id"),
      json::required<&PreviousTeamSummary::name>("name"),
      json::required<&PreviousTeamSummary::has_data>("has_data"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<TeamInviteResponse>) {
  using R = TeamInviteResponse;
  static const json::RecordDesc desc = json::record<R>("TeamInviteResponse", {
      json::required<&R::id>("id"),
      json::required<&R::team_id>("team_id"),
      json::required<&R::email>("email"),
      json::required<&R::role>("role"),
      json::optional<&R::sales_role>("sales_role"),
      json::required<&R::expires_at>("expires_at"),
      json::optional<&R::accepted_at>("accepted_at"),
      json::optional<&R::accepted_by_user_id>("accepted_by_user_id"),
      json::optional<&R::invite_url>("invite_url"),
      json::optional<&R::invite_web_url>("invite_web_url"),
      json::optional<&R::delivery_status>("delivery_status"),
      json::optional<&R::delivery_message>("delivery_message"),
      json::optional<&R::previous_team>("previous_team"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<TeamInvitesResponse>) {
  static const json::RecordDesc desc = json::record<TeamInvitesResponse>("TeamInvitesResponse", {
      json::required<&TeamInvitesResponse::invites>("invites"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<RevokeTeamInviteResponse>) {
  static const json::RecordDesc desc = json::record<RevokeTeamInviteResponse>("RevokeTeamInviteResponse", {
      json::required<&RevokeTeamInviteResponse::revoked>("revoked"),
      json::required<&RevokeTeamInviteResponse::invite_id>("invite_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<PendingTeamInvite>) {
  static const json::RecordDesc desc = json::record<PendingTeamInvite>("PendingTeamInvite", {
      json::required<&PendingTeamInvite::id>("id"),
      json::required<&PendingTeamInvite::team_id>("team_id"),
      json::required<&PendingTeamInvite::team_name>("team_name"),
      json::required<&PendingTeamInvite::invited_by_name>("invited_by_name"),
      json::required<&PendingTeamInvite::role>("role"),
      json::optional<&PendingTeamInvite::sales_role>("sales_role"),
      json::required<&PendingTeamInvite::expires_at>("expires_at"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<PendingTeamInvitesResponse>) {
  static const json::RecordDesc desc = json::record<PendingTeamInvitesResponse>("PendingTeamInvitesResponse", {
      json::required<&PendingTeamInvitesResponse::invites>("invites"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<AcceptTeamInviteRequest>) {
  static const json::RecordDesc desc = json::record<AcceptTeamInviteRequest>("AcceptTeamInviteRequest", {
      json::required<&AcceptTeamInviteRequest::token>("token").secret(),
  });
  return desc;
}

}  // namespace voro::protocol
