#include "team/team_bindings.h"

#include <optional>
#include <string>

#include "team/handoffs.h"
#include "team/invite_links.h"
#include "team/team_policies.h"
#include "team/team_requests.h"
#include "team/team_switch.h"

namespace voro::team {

using ipc::app_handle;
using ipc::arg;
using ipc::optional_arg;

void register_team_commands(ipc::Dispatcher& commands, net::Runtime& runtime) {
  net::Runtime* rt = &runtime;
  commands.async_no_args("team_list_teams", [rt] { return list_teams(*rt); });
  commands.async_no_args("team_list_members", [rt] { return list_members(*rt); });
  commands.async(
      "team_rename", [rt](std::string name) { return rename_team(*rt, std::move(name)); }, arg<std::string>("name"));
  commands.async(
      "team_remove_member", [rt](std::string user_id) { return remove_member(*rt, std::move(user_id)); },
      arg<std::string>("userId"));
  commands.async(
      "team_patch_member_role",
      [rt](std::string user_id, std::string role) { return patch_member_role(*rt, std::move(user_id), std::move(role)); },
      arg<std::string>("userId"), arg<std::string>("role"));
  commands.async(
      "team_patch_sales_role",
      [rt](std::string user_id, std::string sales_role) {
        return patch_sales_role(*rt, std::move(user_id), std::move(sales_role));
      },
      arg<std::string>("userId"), arg<std::string>("salesRole"));

  commands.async(
      "team_invite_teammate",
      [rt](std::string email, std::string role, std::optional<std::string> sales_role) {
        return invite_teammate(*rt, std::move(email), std::move(role), std::move(sales_role));
      },
      arg<std::string>("email"), arg<std::string>("role"), optional_arg<std::string>("salesRole"));
  commands.async_no_args("team_list_invites", [rt] { return list_invites(*rt); });
  commands.async(
      "team_revoke_invite", [rt](std::string invite_id) { return revoke_invite(*rt, std::move(invite_id)); },
      arg<std::string>("inviteId"));
  commands.async_no_args("team_pending_invites", [rt] { return pending_invites(*rt); });

  commands.async(
      "team_switch_active",
      [rt](ipc::App& app, std::string team_id) { return switch_active_team(*rt, app, std::move(team_id)); },
      app_handle(), arg<std::string>("teamId"));
  commands.async("team_leave", [rt](ipc::App& app) { return leave_team(*rt, app); }, app_handle());
  commands.async(
      "team_reset_data",
      [rt](ipc::App& app, std::string confirm) { return reset_team_data(*rt, app, std::move(confirm)); },
      app_handle(), arg<std::string>("confirm"));

  commands.async(
      "team_accept_invite", [rt](std::string token) { return accept_invite(*rt, std::move(token)); },
      arg<std::string>("token"));
  commands.async(
      "team_accept_pending_invite",
      [rt](ipc::App& app, std::string invite_id) { return accept_pending_invite(*rt, app, std::move(invite_id)); },
      app_handle(), arg<std::string>("inviteId"));
  commands.async_no_args("team_retry_pending_invite", [rt] { return retry_pending_invite(*rt); });
  commands.sync("team_pending_invite", [] { return peek_pending_invite(); });

  commands.async_no_args("handoff_list_inbox", [rt] { return list_handoffs_inbox(*rt); });
  commands.async_no_args("handoff_list_team", [rt] { return list_handoffs_team(*rt); });
  commands.async(
      "handoff_create",
      [rt](std::string contact_id, std::optional<std::string> deal_id, std::optional<std::string> to_user_id,
           std::optional<std::string> note) {
        return create_handoff(*rt, std::move(contact_id), std::move(deal_id), std::move(to_user_id), std::move(note));
      },
      arg<std::string>("contactId"), optional_arg<std::string>("dealId"), optional_arg<std::string>("toUserId"),
      optional_arg<std::string>("note"));
  commands.async(
      "handoff_accept", [rt](std::string id) { return accept_handoff(*rt, std::move(id)); },
      arg<std::string>("handoffId"));
  commands.async(
      "handoff_decline",
      [rt](std::string id, std::optional<std::string> reason) {
        return decline_handoff(*rt, std::move(id), std::move(reason));
      },
      arg<std::string>("handoffId"), optional_arg<std::string>("reason"));
  commands.async(
      "handoff_reassign",
      [rt](std::string id, std::string to_user_id) { return reassign_handoff(*rt, std::move(id), std::move(to_user_id)); },
      arg<std::string>("handoffId"), arg<std::string>("toUserId"));

  commands.async_no_args("team_get_autopilot", [rt] { return get_autopilot(*rt); });
  commands.async_no_args("team_get_business_frame", [rt] { return get_business_frame(*rt); });
  commands.async_no_args("team_get_drive_policy", [rt] { return get_drive_policy(*rt); });
  commands.async(
      "team_patch_autopilot", [rt](nlohmann::json request) { return patch_autopilot(*rt, std::move(request)); },
      arg<nlohmann::json>("autopilot"));
  commands.async(
      "team_patch_business_frame",
      [rt](nlohmann::json request) { return patch_business_frame(*rt, std::move(request)); },
      arg<nlohmann::json>("frame"));
  commands.async(
      "team_patch_drive_policy", [rt](nlohmann::json request) { return patch_drive_policy(*rt, std::move(request)); },
      arg<nlohmann::json>("drive"));
}

}  // namespace voro::team
