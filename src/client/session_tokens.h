#pragma once
// The signed-in session's tokens in memory, beside the keychain copy: one process-wide access-token cache and one
// refresh-token cache, plus what the live streams need to know whether the session they started with is still
// the current one. Nothing here talks to the network; every operation is synchronous and callable from any
// thread.
//
//   client::remember_session_token(response.access_token);        // after a sign-in or a rotation
//   auto token = client::load_session_token();                     // memory when fresh, else the keychain
//   bool account = client::has_account_session();                  // an account on a team; expiry ignored
//   client::AuthStatus status = client::auth_status_from_token(*token);
//   auto snapshot = client::cached_call_stream_session_snapshot(); // a stream's bearer, team and agent
//   if (!client::call_stream_session_snapshot_is_current(*snapshot)) stop_stream();
//
// Freshness means the token's "exp" is more than kFreshnessSeconds away on the given clock.

#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/result.h"
#include "base/uuid.h"
#include "client/session_store.h"
#include "protocol/json/descriptor.h"

namespace voro::client {

inline constexpr std::int64_t kFreshnessSeconds = 60;

// The signed-in state as the web interface sees it; written as {"signed_in","has_account","user_id","team_id"}
// with an absent id as null.
struct AuthStatus {
  bool signed_in = false;
  bool has_account = false;
  std::optional<std::string> user_id;
  std::optional<std::string> team_id;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<AuthStatus>);

// The session as a live stream uses it: its bearer, its team and agent, and the account generation it belongs to.
struct CallStreamSessionSnapshot {
  std::string token;
  Uuid team_id{};
  Uuid agent_id{};
  std::uint64_t generation = 0;

  friend bool operator==(const CallStreamSessionSnapshot&, const CallStreamSessionSnapshot&) = default;
};

// Caches the access token (an empty one too) and lets the live streams use the cached session again.
void remember_session_token(std::string token);
// Caches the refresh token; an empty one is ignored and the cache keeps its value.
void remember_refresh_token(std::string token);
// A sign-in's refresh token replaces the cached one even when empty: an empty one records that the new session
// has none, so neither a rotation nor the next persist falls back on the previous account's token.
void replace_refresh_token(std::string token);
// Stops the live streams' use of the session, then empties both caches.
void forget_session_token();
// The account-boundary step (sign-in, sign-out, team switch): every snapshot taken so far goes stale and no new
// one is handed out until the next remember_session_token.
void mark_account_boundary();
// How many account boundaries have been marked so far.
std::uint64_t account_boundary_generation();

// The cached access token, whatever its expiry.
std::optional<std::string> memory_session_token_any();
// The cached refresh token; the cache keeps it. Present and empty after a sign-in that brought none.
std::optional<std::string> take_cached_refresh_token();
// The refresh token to rotate with: the cached one, else (before the stored session was loaded) the keychain's;
// none when empty or when it is a JWT that is expiring. An opaque (non-JWT) token is returned as it is.
std::optional<std::string> stored_refresh_token(const Clock& clock = system_clock());

// Starts reading the stored session (both tokens) into the caches on a thread of its own, once per process; the
// program calls it at start-up, so that no command waits on the keychain on the main thread. Once it has started,
// the caches are the session of record (every sign-in, rotation and sign-out goes through them) and the readers
// below never read the keychain again; a reader that comes while it runs waits for it, at most until 5 s after it
// started (a keyring that hangs holds no reader longer). A failed read is logged and leaves no session. A sign-out
// an earlier run still owed (session_sign_out_owed.h) is cleared first, and the read finds no session.
void load_stored_session_in_background();
// Waits for that read to end, however long it takes; after it could not read the keychain (a keyring that hung or
// was not there yet), reads it into the caches once more, unless an account boundary was marked since the read
// began. False while the keychain still cannot be read; true once it was, and when there was nothing to read again.
bool reload_unread_stored_session();
// The same for a user waiting on it (a locked keyring, unlocked since): waits for the start-up read only until its
// limit, and answers why the stored session still cannot be read ("... the keyring is locked", or
// keyring_timeout() while the start-up read is still waiting on the keychain).
Result<void, SessionError> read_stored_session_now();

// The access token to use now: the cached one while fresh; else, once the stored session was loaded, the cached
// one whatever its expiry; else the keychain's (cached on the way, returned even when expired: callers that need
// a fresh token check it). A keychain failure is logged and reads as no session.
std::optional<std::string> load_session_token(const Clock& clock = system_clock());
// A token is available and names an account (a subject not beginning "device-") on a team. Expiry plays no part.
bool has_account_session(const Clock& clock = system_clock());
AuthStatus auth_status_from_token(std::string_view token, const Clock& clock = system_clock());

// A fresh cached token whose team_id and agent_id claims are UUIDs, taken consistently with the generation.
std::optional<CallStreamSessionSnapshot> cached_call_stream_session_snapshot(const Clock& clock = system_clock());
// The snapshot's token is still the cached one, of the same generation, and streams may still use it.
bool call_stream_session_snapshot_is_current(const CallStreamSessionSnapshot& snapshot);
// The snapshot a running stream goes on with: `old` while it is current; after a token renewal, the cached
// snapshot when it has the same generation, team and agent; otherwise none (another account, team or agent, a
// sign-out or a local clear), and the stream ends.
std::optional<CallStreamSessionSnapshot> renewed_call_stream_session_snapshot(const CallStreamSessionSnapshot& old,
                                                                              const Clock& clock = system_clock());

}  // namespace voro::client
