#include "team/team_requests.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/text.h"
#include "client/url_encode.h"
#include "protocol/json/record.h"
#include "session/session_renewal.h"
#include "team/team_frame.h"

namespace voro::team {
namespace {

constexpr std::string_view kTeamRequestsLogTarget = "voro_desktop_lib::team";

using namespace frame;

template <class E>
Result<E, std::string> parse_exact(std::string_view text, std::string_view failure) {
  auto value = protocol::json::from_value<E>(nlohmann::json(std::string(text)));
  if (!value) return err(std::string(failure));
  return value.value();
}

}  // namespace

Result<protocol::TeamInviteRole, std::string> parse_team_role(std::string_view text) {
  return parse_exact<protocol::TeamInviteRole>(text, kRoleText);
}

Result<protocol::handoff::SalesRole, std::string> parse_sales_role(std::string_view text) {
  return parse_exact<protocol::handoff::SalesRole>(text, kSalesRoleText);
}

TeamAnswer<protocol::TeamListResponse> list_teams(net::Runtime& runtime) {
  return get<protocol::TeamListResponse>(runtime, "/v1/teams");
}

TeamAnswer<protocol::TeamMembersResponse> list_members(net::Runtime& runtime) {
  return get<protocol::TeamMembersResponse>(runtime, "/v1/team/members");
}

TeamAnswer<protocol::RenameTeamResponse> rename_team(net::Runtime& runtime, std::string name) {
  return patch<protocol::RenameTeamResponse>(runtime, "/v1/team", protocol::RenameTeamRequest{std::move(name)});
}

TeamAnswer<protocol::RemoveTeamMemberResponse> remove_member(net::Runtime& runtime, std::string user_id) {
  return remove<protocol::RemoveTeamMemberResponse>(runtime, client::route("/v1/team/members/{}", user_id));
}

TeamAnswer<protocol::TeamMember> patch_member_role(net::Runtime& runtime, std::string user_id, std::string role) {
  const auto parsed = parse_team_role(role);
  if (!parsed) co_return err(parsed.error());
  std::string path = client::route("/v1/team/members/{}/role", user_id);
  protocol::UpdateMemberRoleRequest body{parsed.value()};
  co_return co_await patch<protocol::TeamMember>(runtime, std::move(path), body);
}

TeamAnswer<protocol::TeamMember> patch_sales_role(net::Runtime& runtime, std::string user_id,
                                                  std::string sales_role) {
  const auto parsed = parse_sales_role(sales_role);
  if (!parsed) co_return err(parsed.error());
  std::string path = client::route("/v1/team/members/{}/sales-role", user_id);
  protocol::handoff::UpdateMemberSalesRoleRequest body{parsed.value()};
  co_return co_await patch<protocol::TeamMember>(runtime, std::move(path), body);
}

TeamAnswer<protocol::TeamInviteResponse> invite_teammate(net::Runtime& runtime, std::string email, std::string role,
                                                        std::optional<std::string> sales_role) {
  const auto parsed_role = parse_team_role(role);
  if (!parsed_role) co_return err(parsed_role.error());
  protocol::CreateTeamInviteRequest body{std::move(email), parsed_role.value(), std::nullopt};
  if (sales_role) {
    const auto parsed = parse_sales_role(*sales_role);
    if (!parsed) co_return err(parsed.error());
    body.sales_role = parsed.value();
  }
  std::string path = "/v1/team/invites";
  co_return co_await post<protocol::TeamInviteResponse>(runtime, std::move(path), std::move(body));
}

TeamAnswer<protocol::TeamInvitesResponse> list_invites(net::Runtime& runtime) {
  return get<protocol::TeamInvitesResponse>(runtime, "/v1/team/invites");
}

TeamAnswer<protocol::RevokeTeamInviteResponse> revoke_invite(net::Runtime& runtime, std::string invite_id) {
  return remove<protocol::RevokeTeamInviteResponse>(runtime, client::route("/v1/team/invites/{}", invite_id));
}

TeamAnswer<protocol::PendingTeamInvitesResponse> pending_invites(net::Runtime& runtime) {
  return get<protocol::PendingTeamInvitesResponse>(runtime, "/v1/team/invites/pending");
}

TeamAnswer<protocol::ResetTeamDataResponse> reset_team_data(net::Runtime& runtime, ipc::App& app,
                                                            std::string confirm) {
  if (trim(confirm) != "RESET") co_return err(std::string(kResetConfirmText));
  protocol::ResetTeamDataRequest body{std::move(confirm)};
  std::string path = "/v1/team/reset-data";
  auto reset = co_await post<protocol::ResetTeamDataResponse>(runtime, std::move(path), std::move(body));
  if (!reset) co_return reset;
  if (auto sent = app.events->emit(kTeamDataResetEvent, protocol::json::to_raw(reset.value())); !sent) {
    log::warn(kTeamRequestsLogTarget, "team data reset refresh event could not be emitted", {{"error", sent.error()}});
  }
  co_return reset;
}

}  // namespace voro::team
