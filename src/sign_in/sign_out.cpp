#include "sign_in/sign_out.h"

#include <fmt/format.h>

#include "base/device_id.h"
#include "base/log.h"
#include "base/text.h"
#include "client/session_sign_out_owed.h"
#include "client/session_store.h"
#include "client/session_tokens.h"
#include "client/session_writes.h"
#include "client/voro_client.h"
#include "feature_flags/feature_flags.h"
#include "session/account_boundary.h"
#include "session/session_commands.h"
#include "session/session_hooks.h"

namespace voro::client {
namespace {

constexpr std::string_view kSignOutLogTarget = "voro_desktop_lib::auth";

void clear_pending_act(ipc::App& app) {
  if (const auto clear = session_hooks(app).clear_pending_act) clear(app);
}

// A client holding the keychain's session, read in turn after the session writes queued before; a keyring that
// does not answer in time is an error like any other. The wait is on a thread of the blocking pool, never on one
// that carries the service's traffic. `read` is load_session_after_writes, or its sign-out form.
net::Task<Result<VoroClient, ClientError>> stored_session_client(net::Runtime& runtime,
                                                                 Result<SessionStore, SessionError> (*read)()) {
  auto session = co_await runtime.run_blocking(read);
  if (!session) co_return err(ClientError(std::move(session.error())));
  co_return VoroClient::with_session(runtime, {}, std::move(*session));
}

// The session signed out of, revoked at the service; any failure is only logged.
net::Task<void> revoke_server_session(Result<VoroClient, ClientError> client) {
  if (!client) co_return;
  protocol::LogoutRequest request{device_id(), client->session().refresh_token(), false};
  std::string path(kLogoutPath);
  auto revoked =
      co_await client->post_json<protocol::LogoutResponse>(std::move(path), std::move(request), Auth::Bearer);
  if (!revoked) {
    log::warn(kSignOutLogTarget, "server logout failed; clearing local session anyway",
              {{"error", revoked.error().text()}});
  }
}

}  // namespace

net::Task<Result<void, std::string>> sign_out(net::Runtime& runtime, ipc::App& app) {
  // Owed before anything that can wait (the keyring, the live capture): a quit or a kill from here on leaves the
  // next start signed out, and the stored session counts as none.
  const bool owed_before = owe_sign_out();
  // The session to revoke, read first: the owed clear, tried again on its own, may take it from the keychain soon.
  auto revoking = co_await stored_session_client(runtime, load_signed_out_session_after_writes);
  if (auto crossed = prepare_account_boundary(app); !crossed) {
    // Nothing was cleared, and the user stays signed in.
    if (!owed_before) sign_out_paid();
    co_return err(fmt::format("stop live capture before sign out: {}", crossed.error()));
  }
  clear_pending_act(app);
  co_await revoke_server_session(std::move(revoking));
  // The clean-up waits for the keychain's clear, within the keyring's limit: off the runtime's threads. Named before
  // it is awaited: GCC 12 destroys a temporary of a co_await operand twice.
  auto clean_up = [app = &app] { return clear_local_auth_state(*app); };
  co_return co_await runtime.run_blocking(std::move(clean_up));
}

net::Task<Result<void, std::string>> delete_account(net::Runtime& runtime, ipc::App& app, std::string confirm) {
  if (trim(confirm) != kDeleteConfirmation) co_return err(std::string("Type DELETE to confirm account deletion."));
  if (auto crossed = prepare_account_boundary(app); !crossed) {
    co_return err(fmt::format("stop live capture before account deletion: {}", crossed.error()));
  }
  clear_pending_act(app);
  auto client = co_await stored_session_client(runtime, load_session_after_writes);
  if (!client) co_return err(client.error().text());
  protocol::DeleteAccountRequest request{std::move(confirm)};
  std::string path(kDeleteAccountPath);
  auto deleted =
      co_await client->post_json<protocol::DeleteAccountResponse>(std::move(path), std::move(request), Auth::Bearer);
  if (!deleted) co_return err(deleted.error().text());

  // The account is gone at the service from here on, whatever the local steps answer.
  services::set_enabled({});
  // All three items go, whether or not the stored session could be read: a skipped clear would leave the deleted
  // account's tokens behind. The memory copy is forgotten in the same step as the clear is queued, off the runtime's
  // threads. A clear the keychain does not take now stays owed and is done later; the local clean-up clears again,
  // goes on and says so.
  auto clear = [] { return clear_stored_session(forget_session_token).ok(); };
  (void)co_await runtime.run_blocking(std::move(clear));
  auto clean_up = [app = &app] { return clear_local_auth_state(*app); };
  co_return co_await runtime.run_blocking(std::move(clean_up));
}

}  // namespace voro::client
