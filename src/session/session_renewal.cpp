#include "session/session_renewal.h"

#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/device_id.h"
#include "base/log.h"
#include "client/client_error.h"
#include "client/jwt.h"
#include "client/session_store.h"
#include "client/session_tokens.h"
#include "client/session_writes.h"
#include "feature_flags/feature_flags.h"
#include "net/async_mutex.h"
#include "net/oneshot.h"

namespace voro::client {
namespace {

constexpr std::string_view kSessionRenewalLogTarget = "voro_desktop_lib::session";
constexpr std::string_view kWorkerStoppedText = "refresh session: rotation worker stopped";

using RenewalOutcome = Result<protocol::AuthTokenResponse, std::string>;

// Held while a renewal is decided or in flight. It lives for the whole process and is never destroyed, so a
// renewal still queued when the program ends is never touched during exit.
const std::shared_ptr<net::AsyncMutex>& refresh_lock() {
  static const auto* lock = new std::shared_ptr<net::AsyncMutex>(std::make_shared<net::AsyncMutex>());
  return *lock;
}

std::string stopped_waiting_text(const net::CancelToken& cancel) {
  return cancel.reason() == net::CancelReason::DeadlineExceeded ? "refresh session: timed out"
                                                                  : "refresh session: cancelled";
}

bool is_fresh(const std::optional<std::string>& token, std::int64_t window_seconds, const Clock& clock) {
  return token && !jwt_expires_within(*token, window_seconds, clock);
}

// The session token as load_session_token gives it. Unless the cached one is fresh, it is taken on a thread of the
// blocking pool: waiting for the start-up read of the keychain, or reading it, never holds a thread that carries
// the service's traffic (and with it every other command and the quit).
net::Task<std::optional<std::string>> session_token(net::Runtime& runtime) {
  auto cached = memory_session_token_any();
  if (is_fresh(cached, kFreshnessSeconds, runtime.clock())) co_return cached;
  // Named before it is awaited: GCC 12 destroys a temporary of a co_await operand twice.
  auto read = [clock = &runtime.clock()] { return load_session_token(*clock); };
  co_return co_await runtime.run_blocking(std::move(read));
}

// stored_refresh_token, off the runtime's threads unless the cache holds the answer.
net::Task<std::optional<std::string>> refresh_token_to_rotate_with(net::Runtime& runtime) {
  if (take_cached_refresh_token()) co_return stored_refresh_token(runtime.clock());
  auto read = [clock = &runtime.clock()] { return stored_refresh_token(*clock); };
  co_return co_await runtime.run_blocking(std::move(read));
}

// Starts the renewal on a task of its own that holds the lock until the new session is adopted, and waits for its
// outcome. A caller that stops waiting leaves the renewal running.
net::Task<RenewalOutcome> renew_in_worker(net::Runtime& runtime, net::AsyncMutex::Guard guard,
                                          std::string refresh_token, net::CancelToken cancel) {
  auto [sender, receiver] = net::make_oneshot<RenewalOutcome>();
  runtime.spawn([&runtime, guard = std::move(guard), token = std::move(refresh_token),
                 sender = std::move(sender)]() mutable -> net::Task<void> {
    auto outcome = co_await rotate_now(runtime, std::move(token));
    sender.try_send(std::move(outcome));
    guard.release();
  });
  net::CancelToken waiting = cancel;
  auto received = co_await receiver.receive(std::move(waiting));
  if (received) co_return std::move(*received);
  if (cancel.cancelled()) co_return err(stopped_waiting_text(cancel));
  co_return err(std::string(kWorkerStoppedText));
}

// How a turn at the lock ended: a renewal ran (its outcome), the cached token was good for the window, or there
// was nothing to renew with (neither).
struct Turn {
  std::optional<RenewalOutcome> outcome;  // set when a renewal ran
  bool fresh = false;                     // the cached token was good for the window
};

// The single-flight rule shared by rotate_session (with a window) and force_rotate (without one).
net::Task<Result<Turn, std::string>> take_turn(net::Runtime& runtime, std::optional<std::int64_t> window_seconds,
                                               net::CancelToken cancel) {
  net::CancelToken waiting = cancel;
  auto guard = co_await refresh_lock()->lock(std::move(waiting));
  if (!guard) co_return err(stopped_waiting_text(cancel));
  if (window_seconds && is_fresh(memory_session_token_any(), *window_seconds, runtime.clock())) {
    co_return Turn{std::nullopt, true};
  }
  auto refresh_token = co_await refresh_token_to_rotate_with(runtime);
  if (!refresh_token) co_return Turn{};
  auto outcome = co_await renew_in_worker(runtime, std::move(*guard), std::move(*refresh_token), std::move(cancel));
  co_return Turn{std::move(outcome), false};
}

}  // namespace

net::Task<Result<protocol::AuthTokenResponse, std::string>> rotate_now(net::Runtime& runtime,
                                                                        std::string refresh_token) {
  // Read before the request: a sign-out while it is in flight makes the renewed session stale.
  const std::uint64_t generation = session_clear_generation();
  VoroClient client = VoroClient::new_ephemeral(runtime);
  client.session().adopt_refresh_token(std::move(refresh_token));
  const auto& token = client.session().refresh_token();
  if (!token) co_return err(fmt::format("refresh session: {}", kNotAuthenticatedText));

  protocol::RefreshTokenRequest body{*token, device_id()};
  std::string path(kRefreshPath);
  net::Deadline limit = runtime.deadline_after(kRefreshTimeLimit);
  net::CancelToken within_limit = limit.token();
  auto answer = co_await client.post_json<protocol::AuthTokenResponse>(std::move(path), std::move(body), Auth::None,
                                                                       std::move(within_limit));
  if (!answer) co_return err(fmt::format("refresh session: {}", answer.error().text()));
  protocol::AuthTokenResponse response = client.adopt_session(std::move(*answer));
  if (!adopt_rotated_session(response, generation)) {
    co_return err(fmt::format("refresh session: {}", kNotAuthenticatedText));
  }
  // The renewal ends once the keychain holds the new session, or the keyring's limit passed: waited for off the
  // runtime's threads, so a keyring that does not answer holds neither the service's traffic nor a quit.
  (void)co_await runtime.run_blocking(wait_for_session_writes);
  co_return response;
}

bool adopt_rotated_session(const protocol::AuthTokenResponse& response, std::uint64_t generation) {
  const bool adopted = adopt_unless_cleared(generation, [&response] {
    remember_session_token(response.access_token);
    remember_refresh_token(response.refresh_token);
    services::sync_from_auth(response);
  });
  if (!adopted) {
    log::info(kSessionRenewalLogTarget, "signed out while the session was renewed; the renewed session is dropped");
    return false;
  }
  queue_session_write(
      generation, [response] { return SessionStore::persist_keychain(response); },
      [](const SessionError& error) {
        log::error(kSessionRenewalLogTarget,
                   "keychain write after refresh failed; session holds in memory until Voro quits",
                   {{"error", error.text()}});
      });
  return true;
}

net::Task<Result<bool, std::string>> rotate_session(net::Runtime& runtime, std::int64_t window_seconds,
                                                     net::CancelToken cancel) {
  auto turn = co_await take_turn(runtime, window_seconds, std::move(cancel));
  if (!turn) co_return err(std::move(turn.error()));
  if (turn->fresh) co_return true;
  if (!turn->outcome) co_return false;
  if (!*turn->outcome) co_return err(std::move(turn->outcome->error()));
  co_return true;
}

net::Task<Result<protocol::AuthTokenResponse, std::string>> force_rotate(net::Runtime& runtime,
                                                                          net::CancelToken cancel) {
  auto turn = co_await take_turn(runtime, std::nullopt, std::move(cancel));
  if (!turn) co_return err(std::move(turn.error()));
  if (!turn->outcome) co_return err(std::string(kSessionExpiredText));
  co_return std::move(*turn->outcome);
}

net::Task<Result<bool, std::string>> restore_session(net::Runtime& runtime, net::CancelToken cancel) {
  const auto token = co_await session_token(runtime);
  if (is_fresh(token, kFreshnessSeconds, runtime.clock())) co_return true;
  co_return co_await rotate_session(runtime, kFreshnessSeconds, std::move(cancel));
}

net::Task<Result<void, std::string>> ensure_fresh_session(net::Runtime& runtime, net::CancelToken cancel) {
  const auto token = co_await session_token(runtime);
  if (is_fresh(token, kFreshnessSeconds, runtime.clock())) co_return Result<void, std::string>{};
  auto restored = co_await restore_session(runtime, std::move(cancel));
  if (!restored) co_return err(std::move(restored.error()));
  auto account = [clock = &runtime.clock()] { return has_account_session(*clock); };
  if (!co_await runtime.run_blocking(std::move(account))) co_return err(std::string(kSessionExpiredText));
  co_return Result<void, std::string>{};
}

net::Task<Result<VoroClient, std::string>> voro_client_with_session(net::Runtime& runtime,
                                                                    net::CancelToken cancel) {
  auto fresh = co_await ensure_fresh_session(runtime, std::move(cancel));
  if (!fresh) co_return err(std::move(fresh.error()));
  // The session in memory is the one signed in or renewed last (the keychain may still hold the previous account's
  // tokens: a new sign-in not yet persisted, or a failed keychain write), and reading it waits on no keyring.
  auto client =
      VoroClient::with_session(runtime, {}, SessionStore(memory_session_token_any(), take_cached_refresh_token()));
  if (!client.session().access_token()) co_return err(std::string(kNotAuthenticatedText));
  co_return client;
}

}  // namespace voro::client
