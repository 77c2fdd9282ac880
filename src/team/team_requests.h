#pragma once
// The team administration commands: the user's teams and the active team's members, member roles, invitations
// and the team data reset. Each is one typed request on the user's behalf, after the command's own check of the
// values it forwards (a bad role is reported even to a signed-out caller, and nothing is sent); the service
// alone decides who may do what. Ids go into paths through client::route, so an id can never reach another
// route. Errors are the texts the web interface shows: the session's ("session expired — sign in again") or the
// client's ("api 403 Forbidden: …", "http: …"). Nothing is kept between calls and nothing has a time limit of
// its own.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "ipc/app_handle.h"
#include "net/runtime.h"
#include "protocol/sales_role.h"
#include "protocol/team.h"
#include "protocol/team_invite.h"

namespace voro::team {

inline constexpr std::string_view kRoleText = "role must be admin or rep";
inline constexpr std::string_view kSalesRoleText = "sales_role must be sdr, ae, cs, or manager";
inline constexpr std::string_view kResetConfirmText = "Type RESET to confirm.";
inline constexpr std::string_view kTeamDataResetEvent = "voro://team-data-reset";

// Exactly one of the texts, same case, no trimming.
Result<protocol::TeamInviteRole, std::string> parse_team_role(std::string_view text);
Result<protocol::handoff::SalesRole, std::string> parse_sales_role(std::string_view text);

template <class T>
using TeamAnswer = net::Task<Result<T, std::string>>;

TeamAnswer<protocol::TeamListResponse> list_teams(net::Runtime& runtime);
TeamAnswer<protocol::TeamMembersResponse> list_members(net::Runtime& runtime);
// The name is sent as given: the service accepts or refuses it.
TeamAnswer<protocol::RenameTeamResponse> rename_team(net::Runtime& runtime, std::string name);
TeamAnswer<protocol::RemoveTeamMemberResponse> remove_member(net::Runtime& runtime, std::string user_id);
TeamAnswer<protocol::TeamMember> patch_member_role(net::Runtime& runtime, std::string user_id, std::string role);
TeamAnswer<protocol::TeamMember> patch_sales_role(net::Runtime& runtime, std::string user_id,
                                                  std::string sales_role);

// The e-mail address is sent as given; a sales role only when one is given.
TeamAnswer<protocol::TeamInviteResponse> invite_teammate(net::Runtime& runtime, std::string email, std::string role,
                                                        std::optional<std::string> sales_role);
TeamAnswer<protocol::TeamInvitesResponse> list_invites(net::Runtime& runtime);
TeamAnswer<protocol::RevokeTeamInviteResponse> revoke_invite(net::Runtime& runtime, std::string invite_id);
TeamAnswer<protocol::PendingTeamInvitesResponse> pending_invites(net::Runtime& runtime);

// Sends the confirmation as typed once it trims to "RESET", then tells the pages to drop their cached data with
// "voro://team-data-reset" (a failure to tell them is logged). The session is kept.
TeamAnswer<protocol::ResetTeamDataResponse> reset_team_data(net::Runtime& runtime, ipc::App& app,
                                                            std::string confirm);

}  // namespace voro::team
