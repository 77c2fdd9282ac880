#include "sign_in/sign_in_commands.h"

#include "client/session_sign_out_owed.h"
#include "client/session_tokens.h"
#include "client/session_writes.h"
#include "session/session_commands.h"
#include "session/session_renewal.h"
#include "sign_in/browser_sign_in.h"
#include "sign_in/email_sign_in.h"
#include "sign_in/sign_out.h"

namespace voro::client {
namespace {

using ipc::app_handle;
using ipc::arg;
using ipc::state;

// Renews a session about to expire (a failed renewal is not an error here), then reads the status.
net::Task<AuthStatus> refresh_auth_status(net::Runtime& runtime) {
  (void)co_await ensure_fresh_session(runtime);
  const auto token = load_session_token(runtime.clock());
  co_return token ? auth_status_from_token(*token, runtime.clock()) : AuthStatus{};
}

// A stored session the keychain would not give at start (a locked keyring) is read again; while it still cannot
// be, the answer says why, and the sign-in page says so with a way to try again. While a sign-out is owed, the
// session the keyring still holds is the one signed out of: the clear is tried again instead, and while it still
// cannot be done the answer is the sign-out's own (the page then says it finishes once the keyring is unlocked).
net::Task<Result<void, std::string>> read_stored_session(net::Runtime& runtime) {
  if (sign_out_owed()) {
    auto settled = co_await runtime.run_blocking(settle_owed_sign_out);
    if (!settled) co_return err(unfinished_sign_out_text(settled.error()));
    co_return Result<void, std::string>{};
  }
  auto read = co_await runtime.run_blocking(read_stored_session_now);
  if (!read) co_return err(read.error().text());
  co_return Result<void, std::string>{};
}

}  // namespace

void register_sign_in_commands(ipc::Dispatcher& commands, net::Runtime& runtime) {
  net::Runtime* rt = &runtime;
  const auto browser = [rt](ipc::App& app, team::OnboardingHandle& onboarding) {
    return sign_in_via_browser(*rt, app, onboarding, desktop_browser_opener(app));
  };
  commands.async("sign_in_via_browser", browser, app_handle(), state<team::OnboardingHandle>("onboarding"));
  commands.async("google_sign_in", browser, app_handle(), state<team::OnboardingHandle>("onboarding"));

  commands.async(
      "sign_in_with_email",
      [rt](ipc::App& app, team::OnboardingHandle& onboarding, std::string email, std::string password) {
        return sign_in_with_email(*rt, app, onboarding, std::move(email), std::move(password));
      },
      app_handle(), state<team::OnboardingHandle>("onboarding"), arg<std::string>("email"),
      arg<std::string>("password"));
  commands.async(
      "sign_up_with_email",
      [rt](ipc::App& app, team::OnboardingHandle& onboarding, std::string email, std::string password) {
        return sign_up_with_email(*rt, app, onboarding, std::move(email), std::move(password));
      },
      app_handle(), state<team::OnboardingHandle>("onboarding"), arg<std::string>("email"),
      arg<std::string>("password"));
  commands.async(
      "continue_with_email",
      [rt](ipc::App& app, team::OnboardingHandle& onboarding, std::string email, std::string password) {
        return continue_with_email(*rt, app, onboarding, std::move(email), std::move(password));
      },
      app_handle(), state<team::OnboardingHandle>("onboarding"), arg<std::string>("email"),
      arg<std::string>("password"));
  commands.async(
      "verify_email_otp",
      [rt](ipc::App& app, team::OnboardingHandle& onboarding, std::string email, std::string otp) {
        return verify_email_otp(*rt, app, onboarding, std::move(email), std::move(otp));
      },
      app_handle(), state<team::OnboardingHandle>("onboarding"), arg<std::string>("email"), arg<std::string>("otp"));
  commands.async(
      "resend_email_otp", [rt](std::string email) { return resend_email_otp(*rt, std::move(email)); },
      arg<std::string>("email"));

  commands.async_no_args("refresh_auth_status", [rt]() { return refresh_auth_status(*rt); });
  commands.async_no_args("read_stored_session", [rt]() { return read_stored_session(*rt); });
  commands.async(
      "persist_auth_session", [rt](ipc::App& app) { return persist_auth_session(*rt, app); }, app_handle());
  commands.async("sign_out", [rt](ipc::App& app) { return sign_out(*rt, app); }, app_handle());
  commands.async(
      "delete_account",
      [rt](ipc::App& app, std::string confirm) { return delete_account(*rt, app, std::move(confirm)); },
      app_handle(), arg<std::string>("confirm"));
}

}  // namespace voro::client
