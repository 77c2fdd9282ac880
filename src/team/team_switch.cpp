#include "team/team_switch.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "client/session_tokens.h"
#include "session/account_boundary.h"
#include "session/session_commands.h"
#include "session/session_hooks.h"
#include "session/session_renewal.h"
#include "team/onboarding.h"

namespace voro::team {
namespace {

void clear_pending_act(ipc::App& app) {
  if (const auto clear = client::session_hooks(app).clear_pending_act) clear(app);
}

Result<void, std::string> apply_surface(ipc::App& app) {
  return app.apply_surface ? app.apply_surface(app) : Result<void, std::string>{};
}

// A switch moves onboarding on for the membership the new token names.
Result<void, std::string> advance_onboarding(ipc::App& app, const protocol::AuthTokenResponse& tokens) {
  const auto onboarding = app.states.get<OnboardingHandle>();
  if (!onboarding) return {};
  client::AuthStatus status{true, true, std::nullopt, tokens.team_id};
  if (const auto token = client::memory_session_token_any()) status.user_id = client::auth_status_from_token(*token).user_id;
  return advance_after_sign_in(app, *onboarding, status);
}

// What both commands do once the service has changed the active team.
net::Task<Result<void, std::string>> adopt_new_team(net::Runtime& runtime, ipc::App& app, bool advance) {
  auto tokens = co_await client::force_rotate(runtime);
  if (!tokens) co_return err(std::move(tokens.error()));
  if (const auto adopt = client::session_hooks(app).adopt_gateway_tokens) adopt(app, tokens.value());
  clear_pending_act(app);
  if (advance) {
    if (auto moved = advance_onboarding(app, tokens.value()); !moved) co_return moved;
  }
  if (auto surfaced = apply_surface(app); !surfaced) co_return surfaced;
  (void)app.events->emit(client::kSignedInEvent, nlohmann::json(nullptr));
  co_return Result<void, std::string>{};
}

}  // namespace

TeamAnswer<protocol::SwitchTeamResponse> switch_active_team(net::Runtime& runtime, ipc::App& app, std::string team_id) {
  if (auto crossed = client::prepare_account_boundary(app); !crossed) {
    co_return err(fmt::format(fmt::runtime(kSwitchBoundaryText), crossed.error()));
  }
  clear_pending_act(app);
  auto client = co_await client::voro_client_with_session(runtime);
  if (!client) co_return err(std::move(client.error()));
  protocol::SwitchTeamRequest body{std::move(team_id)};
  std::string path = "/v1/teams/active";
  auto switched = co_await client->post_json<protocol::SwitchTeamResponse>(std::move(path), std::move(body),
                                                                           client::Auth::Bearer);
  if (!switched) co_return err(switched.error().text());
  if (auto adopted = co_await adopt_new_team(runtime, app, true); !adopted) co_return err(std::move(adopted.error()));
  co_return std::move(switched.value());
}

TeamAnswer<protocol::LeaveTeamResponse> leave_team(net::Runtime& runtime, ipc::App& app) {
  if (auto crossed = client::prepare_account_boundary(app); !crossed) {
    co_return err(fmt::format(fmt::runtime(kLeaveBoundaryText), crossed.error()));
  }
  clear_pending_act(app);
  auto client = co_await client::voro_client_with_session(runtime);
  if (!client) co_return err(std::move(client.error()));
  nlohmann::json body = nlohmann::json::object();
  std::string path = "/v1/team/leave";
  auto left = co_await client->post_json<protocol::LeaveTeamResponse>(std::move(path), std::move(body),
                                                                      client::Auth::Bearer);
  if (!left) co_return err(left.error().text());
  if (auto adopted = co_await adopt_new_team(runtime, app, false); !adopted) co_return err(std::move(adopted.error()));
  co_return std::move(left.value());
}

}  // namespace voro::team
