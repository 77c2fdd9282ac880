#include "session/session_commands.h"

#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "client/jwt.h"
#include "client/session_sign_out_owed.h"
#include "client/session_store.h"
#include "client/session_tokens.h"
#include "client/session_writes.h"
#include "feature_flags/feature_flags.h"
#include "protocol/json/record.h"
#include "session/account_boundary.h"
#include "session/session_hooks.h"

namespace voro::client {
namespace {

constexpr std::string_view kSessionCommandsLogTarget = "voro_desktop_lib::session";
// The lifetime written beside a session persisted after sign-in; nothing reads it back.
constexpr std::uint64_t kPersistedExpiresInSecs = 3600;

AuthStatus get_auth_status(const Clock& clock) {
  const auto token = load_session_token(clock);
  if (!token) return {};
  return auth_status_from_token(*token, clock);
}

bool is_signed_in(const Clock& clock) {
  const auto token = load_session_token(clock);
  return token && !jwt_expires_within(*token, kFreshnessSeconds, clock);
}

// Only the memory copy counts: before anything has loaded the session there is no session to authorise.
SessionAuthorization get_session_authorization(const Clock& clock) {
  const auto token = memory_session_token_any();
  if (!token || jwt_expires_within(*token, kFreshnessSeconds, clock)) return {};
  return {true, jwt_claim(*token, "sales_role"), jwt_claim(*token, "role")};
}

// The two clean-ups differ in the prefix of the boundary failure and in the window steps sign-out adds.
struct Cleanup {
  std::string_view boundary_failure;  // followed by the boundary's own text
  bool leave_for_onboarding;
};
constexpr Cleanup kLocalSessionCleanup{"stop live capture before clearing session: ", false};
constexpr Cleanup kAuthStateCleanup{"stop live capture before clearing auth state: ", true};

Result<void, std::string> clear_session(ipc::App& app, const Cleanup& cleanup) {
  // Owed before the boundary, which can wait (the keyring, the live capture): a kill meanwhile leaves the next start
  // signed out all the same.
  const bool owed_before = owe_sign_out();
  if (auto crossed = prepare_account_boundary(app); !crossed) {
    if (!owed_before) sign_out_paid();  // nothing was cleared: the session stays
    return err(std::string(cleanup.boundary_failure) + crossed.error());
  }
  const SessionHooks hooks = session_hooks(app);
  if (hooks.clear_pending_act) hooks.clear_pending_act(app);
  if (hooks.purge_dictation) hooks.purge_dictation(app);
  services::set_enabled({});
  // Cleared whether or not the stored session could be read first, so a sign-out never leaves tokens behind; after
  // every write queued before it. The memory copy is forgotten in the same step, so a renewal still in flight
  // cannot put it back.
  auto cleared = clear_stored_session(forget_session_token);
  // Again after the clear: until the keychain was emptied, a request could have reloaded the old tokens from it.
  if (hooks.forget_gateway_tokens) hooks.forget_gateway_tokens(app);
  // A clear the keychain did not take (no answer in time, the bus or keyring away) stays owed and is done when it
  // can be, at the latest at the next start: the user is signed out all the same, so the clean-up goes on and says
  // so at its end.
  // Without the data folder to keep it owed in either, it holds for this run only, and the answer says so.
  std::optional<std::string> not_cleared;
  if (!cleared) not_cleared = unfinished_sign_out_text(cleared.error());
  if (hooks.clear_tray_meeting) {
    if (auto meeting_cleared = hooks.clear_tray_meeting(app); !meeting_cleared) {
      return err(fmt::format("clear menu-bar meeting: {}", meeting_cleared.error()));
    }
  }
  if (hooks.unregister_notch_hotkeys) hooks.unregister_notch_hotkeys(app);
  if (cleanup.leave_for_onboarding) {
    if (hooks.hide_notch) {
      if (auto hidden = hooks.hide_notch(app); !hidden) return err(fmt::format("hide notch: {}", hidden.error()));
    }
    if (hooks.open_onboarding_window) {
      if (auto opened = hooks.open_onboarding_window(app); !opened) {
        return err(fmt::format("open sign-in window: {}", opened.error()));
      }
    }
  }
  if (auto sent = app.events->emit(kSignedOutEvent, nlohmann::json(nullptr)); !sent) {
    return err(fmt::format("emit: {}", sent.error()));
  }
  if (not_cleared) return err(std::move(*not_cleared));
  return {};
}

}  // namespace

const protocol::json::RecordDesc& describe(protocol::json::Tag<SessionAuthorization>) {
  namespace json = protocol::json;
  static const json::RecordDesc desc = json::record<SessionAuthorization>("SessionAuthorization", {
      json::required<&SessionAuthorization::has_session>("has_session"),
      json::optional<&SessionAuthorization::sales_role>("sales_role").null_when_none(),
      json::optional<&SessionAuthorization::permission_role>("permission_role").null_when_none(),
  });
  return desc;
}

Result<void, std::string> clear_local_auth_state(ipc::App& app) { return clear_session(app, kAuthStateCleanup); }

std::string unfinished_sign_out_text(const SessionError& error) {
  auto text = fmt::format("clear session: {}", error.text());
  if (!owed_sign_out_kept()) text = fmt::format("{}: {}", kSignOutNotKeptText, text);
  return text;
}

net::Task<Result<void, std::string>> persist_auth_session(net::Runtime& runtime, ipc::App& app) {
  // Read before the tokens: a clear queued after this point makes the write stale.
  const std::uint64_t generation = session_clear_generation();
  const Clock& clock = runtime.clock();
  auto token = memory_session_token_any();
  if (!token || jwt_expires_within(*token, kFreshnessSeconds, clock)) co_return Result<void, std::string>{};
  protocol::AuthTokenResponse record;
  record.access_token = std::move(*token);
  const auto refresh = take_cached_refresh_token();
  // The signed-in session has no refresh token, so the stored one (another account's or an older session's) must
  // not outlive the write.
  const bool drop_stored_refresh = refresh && refresh->empty();
  record.refresh_token = refresh.value_or("");
  record.expires_in_secs = kPersistedExpiresInSecs;
  record.features = services::enabled_list();
  // Set by the writer before its job ends; read only after the wait saw the job end.
  auto refused = std::make_shared<std::optional<std::string>>();
  queue_session_write(
      generation,
      [record = std::move(record), drop_stored_refresh]() -> Result<void, SessionError> {
        auto written = SessionStore::persist_keychain(record);
        if (written && drop_stored_refresh) written = delete_secret(kRefreshTokenAccount);
        return written;
      },
      [refused](const SessionError& error) {
        log::warn(kSessionCommandsLogTarget, "keychain persist after sign-in failed", {{"error", error.text()}});
        *refused = error.text();
      });
  // Signed in, whatever the keychain answers.
  (void)app.events->emit(kSignedInEvent, nlohmann::json(nullptr));
  // Off the runtime's threads and within the keyring's limit. A write still unanswered then (a stopped keyring, an
  // unlock prompt nobody answers) lands in its turn if the keyring ever answers before the quit; until it has, the
  // session is not kept, and the answer says so.
  if (!co_await runtime.run_blocking(wait_for_session_writes)) {
    co_return err(fmt::format("{}: {}", kSessionNotKeptText, keyring_timeout().text()));
  }
  if (*refused) co_return err(fmt::format("{}: {}", kSessionNotKeptText, **refused));
  co_return Result<void, std::string>{};
}

void register_session_commands(ipc::Dispatcher& commands, const Clock& clock) {
  commands.sync("get_auth_status", [&clock] { return get_auth_status(clock); });
  commands.sync("is_signed_in", [&clock] { return is_signed_in(clock); });
  commands.sync("get_session_authorization", [&clock] { return get_session_authorization(clock); });
  commands.sync(
      "clear_local_session", [](ipc::App& app) { return clear_session(app, kLocalSessionCleanup); },
      ipc::app_handle());
}

}  // namespace voro::client
