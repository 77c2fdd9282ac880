#pragma once
// The session as the web interface sees and manages it: four synchronous commands without arguments
// (get_auth_status, is_signed_in, get_session_authorization, clear_local_session), the asynchronous
// persist_auth_session and the sign-out clean-up clear_local_auth_state. The pages re-read what they show when they
// hear "auth:signed-in" or "auth:signed-out"; both carry the payload null.

#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/result.h"
#include "client/session_store.h"
#include "ipc/app_handle.h"
#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "protocol/json/descriptor.h"

namespace voro::client {

inline constexpr std::string_view kSignedInEvent = "auth:signed-in";
inline constexpr std::string_view kSignedOutEvent = "auth:signed-out";
// The start of persist_auth_session's answer when the keychain refused the session: the user is signed in now, and
// will not be at the next start.
inline constexpr std::string_view kSessionNotKeptText = "signed in, but the session could not be kept";
// The start of a sign-out's answer when neither the keychain took its clear nor the data folder could keep it owed:
// the user is signed out now, and a quit before the keychain answers makes the next start signed in.
inline constexpr std::string_view kSignOutNotKeptText = "signed out for this run only";

// What the pages need to decide whether to load the team's members and hand-offs.
struct SessionAuthorization {
  bool has_session = false;
  std::optional<std::string> sales_role;
  std::optional<std::string> permission_role;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<SessionAuthorization>);

// Sign-out and account deletion: the account boundary, then everything the session left behind (pending action,
// dictation state, token caches, feature flags, keychain items, the tray's meeting), the notch hidden with its
// hotkeys off, the onboarding window opened and "auth:signed-out" emitted. Stops at the first failing step with
// its text; the steps already done stay done. A keychain that does not take the clear is no failure of it (the
// sign-out is owed and the clear done when it can be, at the latest at the next start): every step runs, and the
// answer is "clear session: {}", after "signed out for this run only: " when the data folder could not keep the
// sign-out owed either. The sign-out is owed before the boundary is crossed, and no longer when that fails.
Result<void, std::string> clear_local_auth_state(ipc::App& app);

// The answer of a sign-out whose clear the keychain did not take: "clear session: {}" with the keychain's error,
// after "signed out for this run only: " when the data folder could not keep the sign-out owed either.
std::string unfinished_sign_out_text(const SessionError& error);

// Makes the session signed in through the browser or by e-mail survive a restart: a fresh memory session (else
// nothing) is written to the keychain by the session's writer, "auth:signed-in" is emitted, and the answer waits for
// the write within the keyring's limit, off the runtime's threads: "signed in, but the session could not be kept:
// {}" with the keychain's error when it refused the session or did not answer in time. A clear queued after this write runs after it, and
// one that came first drops it.
net::Task<Result<void, std::string>> persist_auth_session(net::Runtime& runtime, ipc::App& app);

// The clock decides which tokens are fresh; it must outlive the dispatcher.
void register_session_commands(ipc::Dispatcher& commands, const Clock& clock);

}  // namespace voro::client
