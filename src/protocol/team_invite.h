#pragma once
// The records of team invitations: the active team invites people by e-mail, lists and revokes its invitations;
// the signed-in user lists the invitations waiting for them and accepts one, by its id or by the token of an
// invitation link.
//
//   POST   /v1/team/invites                    CreateTeamInviteRequest -> TeamInviteResponse
//   GET    /v1/team/invites                    -> TeamInvitesResponse
//   DELETE /v1/team/invites/{invite_id}        -> RevokeTeamInviteResponse
//   GET    /v1/team/invites/pending            -> PendingTeamInvitesResponse
//   POST   /v1/team/invites/{invite_id}/accept {} -> TeamInviteResponse
//   POST   /v1/team/invites/accept             AcceptTeamInviteRequest -> TeamInviteResponse
//
// Responses reach the web interface whole as generic values (keys sorted). Texts, times and links pass through
// unchecked; only the roles are closed sets.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json/descriptor.h"
#include "protocol/sales_role.h"

namespace voro::protocol {

// A member's team role as invitations and role changes carry it. The commands that take it from the web
// interface accept exactly "admin" or "rep".
enum class TeamInviteRole : std::uint8_t { kAdmin, kRep };
const json::EnumDesc& describe(json::Tag<TeamInviteRole>);

struct CreateTeamInviteRequest {
  std::string email;
  TeamInviteRole role = TeamInviteRole::kRep;
  std::optional<handoff::SalesRole> sales_role;
};
const json::RecordDesc& describe(json::Tag<CreateTeamInviteRequest>);

// Where the accepting user worked before; the web interface names it only when it `has_data`.
struct PreviousTeamSummary {
  std::string id;
  std::string name;
  bool has_data = false;
};
const json::RecordDesc& describe(json::Tag<PreviousTeamSummary>);

// One invitation sent by the active team. `delivery_status` is the service's free text ("sent" when e-mailed);
// the web interface offers `invite_web_url`, else `invite_url`, as the link to copy.
struct TeamInviteResponse {
  std::string id;
  std::string team_id;
  std::string email;
  TeamInviteRole role = TeamInviteRole::kRep;
  std::optional<handoff::SalesRole> sales_role;
  std::string expires_at;
  std::optional<std::string> accepted_at;
  std::optional<std::string> accepted_by_user_id;
  std::optional<std::string> invite_url;
  std::optional<std::string> invite_web_url;
  std::optional<std::string> delivery_status;
  std::optional<std::string> delivery_message;
  std::optional<PreviousTeamSummary> previous_team;
};
const json::RecordDesc& describe(json::Tag<TeamInviteResponse>);

struct TeamInvitesResponse {
  std::vector<TeamInviteResponse> invites;
};
const json::RecordDesc& describe(json::Tag<TeamInvitesResponse>);

struct RevokeTeamInviteResponse {
  bool revoked = false;
  std::string invite_id;
};
const json::RecordDesc& describe(json::Tag<RevokeTeamInviteResponse>);

// An invitation waiting for the signed-in user.
struct PendingTeamInvite {
  std::string id;
  std::string team_id;
  std::string team_name;
  std::string invited_by_name;
  TeamInviteRole role = TeamInviteRole::kRep;
  std::optional<handoff::SalesRole> sales_role;
  std::string expires_at;
};
const json::RecordDesc& describe(json::Tag<PendingTeamInvite>);

struct PendingTeamInvitesResponse {
  std::vector<PendingTeamInvite> invites;
};
const json::RecordDesc& describe(json::Tag<PendingTeamInvitesResponse>);

// `token` is the secret of an invitation link; it is kept out of debug dumps.
struct AcceptTeamInviteRequest {
  std::string token;
};
const json::RecordDesc& describe(json::Tag<AcceptTeamInviteRequest>);

}  // namespace voro::protocol
