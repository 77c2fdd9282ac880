#include "sign_in/sign_in_completion.h"

#include <fmt/format.h>

#include "base/log.h"
#include "client/jwt.h"
#include "feature_flags/feature_flags.h"
#include "session/account_boundary.h"
#include "session/session_hooks.h"

namespace voro::client {
namespace {

constexpr std::string_view kSignInCompletionLogTarget = "voro_desktop_lib::auth";
constexpr std::string_view kDevicePrefix = "device-";

// Unlike auth_status_from_token, "signed_in" is decided even for a token without subject and team.
AuthStatus status_of_new_session(const protocol::AuthTokenResponse& response, const Clock& clock) {
  AuthStatus status;
  status.user_id = jwt_claim(response.access_token, "sub");
  status.signed_in = !jwt_expires_within(response.access_token, kFreshnessSeconds, clock);
  status.has_account = status.user_id && !status.user_id->starts_with(kDevicePrefix);
  status.team_id = response.team_id ? response.team_id : jwt_claim(response.access_token, "team_id");
  return status;
}

}  // namespace

Result<AuthStatus, std::string> complete_sign_in(ipc::App& app, team::OnboardingHandle& onboarding,
                                                 const protocol::AuthTokenResponse& response, const Clock& clock) {
  if (auto crossed = prepare_account_boundary(app); !crossed) {
    return err(fmt::format("stop live capture before adopting session: {}", crossed.error()));
  }
  const SessionHooks hooks = session_hooks(app);
  if (hooks.clear_pending_act) hooks.clear_pending_act(app);
  remember_session_token(response.access_token);
  // The new account's refresh token, or none: keeping the previous account's would let a later rotation renew
  // into that account.
  replace_refresh_token(response.refresh_token);
  services::sync_from_auth(response);
  if (hooks.adopt_gateway_tokens) hooks.adopt_gateway_tokens(app, response);
  // Again: an action planned under the old session while the tokens changed hands must not survive either.
  if (hooks.clear_pending_act) hooks.clear_pending_act(app);

  AuthStatus status = status_of_new_session(response, clock);
  // The session is in effect from here on: onboarding's progress that could not be saved (a full disk) is no failed
  // sign-in. The page learns whether the session can be kept when it persists it.
  if (status.has_account) {
    if (auto advanced = team::advance_after_sign_in(app, onboarding, status); !advanced) {
      log::warn(kSignInCompletionLogTarget, "signed in, but onboarding's progress could not be saved",
                {{"error", advanced.error()}});
    }
  }
  return status;
}

}  // namespace voro::client
