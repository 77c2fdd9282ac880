#include "client/session_tokens.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <system_error>

#include "base/log.h"
#include "client/jwt.h"
#include "client/session_sign_out_owed.h"
#include "client/session_store.h"
#include "client/session_writes.h"
#include "protocol/json/record.h"

namespace voro::client {
namespace {

constexpr std::string_view kSessionTokensLogTarget = "voro_desktop_lib::session";
constexpr std::string_view kDevicePrefix = "device-";
constexpr int kSnapshotAttempts = 3;

// Each cache has its own mutex, held only while a string is copied in or out and never together with the other.
struct TokenCache {
  std::mutex mutex;
  std::optional<std::string> value;
};

TokenCache session_cache;
TokenCache refresh_cache;
std::atomic<std::uint64_t> session_generation{0};
std::atomic<bool> call_stream_session_allowed{false};

// The one read of the stored session, started at most once.
std::mutex stored_load_mutex;
std::optional<std::shared_future<void>> stored_load;
// Set when that read could not read the keychain: the account boundary generation when it began, and why.
std::optional<std::uint64_t> unread_load_boundary;
// How long a reader waits for that read: as long as start-up waits for the session's restore.
constexpr std::chrono::seconds kStoredLoadWait{5};
// Written once, before the read is published under stored_load_mutex.
std::chrono::steady_clock::time_point stored_load_due;

std::optional<std::string> read_cache(TokenCache& cache) {
  std::lock_guard lock(cache.mutex);
  return cache.value;
}

std::optional<Uuid> uuid_member(const nlohmann::json& payload, std::string_view name) {
  const auto member = payload.find(name);
  if (member == payload.end() || !member->is_string()) return std::nullopt;
  return parse_uuid(member->get_ref<const std::string&>());
}

}  // namespace

const protocol::json::RecordDesc& describe(protocol::json::Tag<AuthStatus>) {
  namespace json = protocol::json;
  static const json::RecordDesc desc = json::record<AuthStatus>("AuthStatus", {
      json::required<&AuthStatus::signed_in>("signed_in"),
      json::required<&AuthStatus::has_account>("has_account"),
      json::optional<&AuthStatus::user_id>("user_id").null_when_none(),
      json::optional<&AuthStatus::team_id>("team_id").null_when_none(),
  });
  return desc;
}

void remember_session_token(std::string token) {
  TokenCache& cache = session_cache;
  std::lock_guard lock(cache.mutex);
  cache.value = std::move(token);
  // Set under the cache lock so that a staleness check sees the flag and the token together.
  call_stream_session_allowed.store(true);
}

void remember_refresh_token(std::string token) {
  if (token.empty()) return;
  TokenCache& cache = refresh_cache;
  std::lock_guard lock(cache.mutex);
  cache.value = std::move(token);
}

void replace_refresh_token(std::string token) {
  TokenCache& cache = refresh_cache;
  std::lock_guard lock(cache.mutex);
  cache.value = std::move(token);
}

void forget_session_token() {
  call_stream_session_allowed.store(false);
  {
    TokenCache& cache = session_cache;
    std::lock_guard lock(cache.mutex);
    cache.value.reset();
  }
  TokenCache& cache = refresh_cache;
  std::lock_guard lock(cache.mutex);
  cache.value.reset();
}

void mark_account_boundary() {
  call_stream_session_allowed.store(false);
  session_generation.fetch_add(1);
}

std::uint64_t account_boundary_generation() { return session_generation.load(); }

std::optional<std::string> memory_session_token_any() { return read_cache(session_cache); }

std::optional<std::string> take_cached_refresh_token() { return read_cache(refresh_cache); }

namespace {

// Caches what the keychain holds; answers the access token (none when none is stored), or the logged failure. A
// sign-out begun while the keychain was being read (a locked keyring answers once the user unlocked it) wins: what
// the read found is the session signed out of, and none is cached.
Result<std::optional<std::string>, SessionError> adopt_stored_session() {
  const std::uint64_t generation = session_clear_generation();
  auto stored = SessionStore::load();
  if (!stored) {
    log::warn(kSessionTokensLogTarget, "failed to load session from keychain", {{"error", stored.error().text()}});
    return err(std::move(stored.error()));
  }
  const auto& access = stored->access_token();
  const bool adopted = adopt_unless_cleared(generation, [&] {
    if (sign_out_owed()) return;
    if (const auto& refresh = stored->refresh_token()) remember_refresh_token(*refresh);
    if (access) remember_session_token(*access);
  });
  if (!adopted || sign_out_owed()) return std::optional<std::string>{};
  return access;
}

// A sign-out of an earlier run that the keychain did not take is done before anything is read: the program starts
// signed out, whether or not the keychain takes it now (the queue goes on trying).
void settle_sign_out_owed_by_an_earlier_run() {
  if (!sign_out_owed()) return;
  if (auto settled = settle_owed_sign_out(); !settled) {
    log::warn(kSessionTokensLogTarget,
              "signed out before, but the keychain could not be cleared yet; starting signed out",
              {{"error", settled.error().text()}});
    return;
  }
  log::info(kSessionTokensLogTarget, "cleared the session signed out of before; starting signed out");
}

// The start-up read, when it was started.
std::optional<std::shared_future<void>> started_load() {
  std::lock_guard lock(stored_load_mutex);
  return stored_load;
}

// Whether the start-up read took charge of the stored session, waiting for it while it runs, but not past its limit:
// a keyring that hangs holds no reader (the surface gate on the main thread among them) longer than that. A read
// still running then leaves the caches in charge.
bool stored_session_loaded() {
  const auto load = started_load();
  if (!load) return false;
  (void)load->wait_until(stored_load_due);
  return true;
}

}  // namespace

void load_stored_session_in_background() {
  std::lock_guard lock(stored_load_mutex);
  if (stored_load) return;
  stored_load_due = std::chrono::steady_clock::now() + kStoredLoadWait;
  try {
    stored_load = std::async(std::launch::async, [boundary = account_boundary_generation()] {
                    settle_sign_out_owed_by_an_earlier_run();
                    if (adopt_stored_session()) return;
                    std::lock_guard unread(stored_load_mutex);
                    unread_load_boundary = boundary;
                  }).share();
  } catch (const std::system_error&) {
    // No thread to spare: the readers go on reading the keychain themselves.
    log::warn(kSessionTokensLogTarget, "could not start the session load; reading the keychain on demand");
  }
}

std::optional<std::string> stored_refresh_token(const Clock& clock) {
  auto token = take_cached_refresh_token();
  if (!token && !stored_session_loaded()) {
    auto stored = SessionStore::load();
    if (!stored) return std::nullopt;
    token = stored->refresh_token();
  }
  if (!token || token->empty()) return std::nullopt;
  if (decode_jwt_payload(*token) && jwt_expires_within(*token, kFreshnessSeconds, clock)) return std::nullopt;
  return token;
}

std::optional<std::string> load_session_token(const Clock& clock) {
  if (auto cached = memory_session_token_any(); cached && !jwt_expires_within(*cached, kFreshnessSeconds, clock)) {
    return cached;
  }
  if (stored_session_loaded()) return memory_session_token_any();
  auto adopted = adopt_stored_session();
  return adopted ? std::move(*adopted) : std::nullopt;
}

namespace {

// After the start-up read ended without reading the keychain: reads it into the caches once more, unless an account
// boundary was marked since the read began (a sign-in or sign-out since start-up is the session of record: what the
// keychain held before it is not). The keychain's failure while it still cannot be read.
Result<void, SessionError> read_again_if_unread() {
  std::optional<std::uint64_t> boundary;
  {
    std::lock_guard lock(stored_load_mutex);
    boundary = unread_load_boundary;
  }
  if (!boundary) return {};
  if (account_boundary_generation() == *boundary) {
    if (auto adopted = adopt_stored_session(); !adopted) return err(std::move(adopted.error()));
  }
  std::lock_guard lock(stored_load_mutex);
  unread_load_boundary.reset();
  return {};
}

}  // namespace

bool reload_unread_stored_session() {
  const auto load = started_load();
  if (!load) return true;
  load->wait();
  return static_cast<bool>(read_again_if_unread());
}

Result<void, SessionError> read_stored_session_now() {
  const auto load = started_load();
  if (!load) return {};
  if (load->wait_until(stored_load_due) != std::future_status::ready) return err(keyring_timeout());
  return read_again_if_unread();
}

bool has_account_session(const Clock& clock) {
  const auto token = load_session_token(clock);
  if (!token) return false;
  const AuthStatus status = auth_status_from_token(*token, clock);
  return status.has_account && status.team_id.has_value();
}

AuthStatus auth_status_from_token(std::string_view token, const Clock& clock) {
  AuthStatus status;
  status.user_id = jwt_claim(token, "sub");
  status.team_id = jwt_claim(token, "team_id");
  if (!status.user_id && !status.team_id) return status;
  status.signed_in = !jwt_expires_within(token, kFreshnessSeconds, clock);
  status.has_account = status.user_id && !status.user_id->starts_with(kDevicePrefix);
  return status;
}

std::optional<CallStreamSessionSnapshot> cached_call_stream_session_snapshot(const Clock& clock) {
  for (int attempt = 0; attempt < kSnapshotAttempts; ++attempt) {
    if (!call_stream_session_allowed.load()) return std::nullopt;
    const std::uint64_t generation = session_generation.load();
    auto token = memory_session_token_any();
    if (!token || jwt_expires_within(*token, kFreshnessSeconds, clock)) return std::nullopt;
    const auto payload = decode_jwt_payload(*token);
    if (!payload || !payload->is_object()) return std::nullopt;
    const auto team_id = uuid_member(*payload, "team_id");
    const auto agent_id = uuid_member(*payload, "agent_id");
    if (!team_id || !agent_id) return std::nullopt;
    // Checked again after reading the token, so a snapshot never pairs one account's token with another's
    // generation.
    if (!call_stream_session_allowed.load()) return std::nullopt;
    if (session_generation.load() == generation) {
      return CallStreamSessionSnapshot{std::move(*token), *team_id, *agent_id, generation};
    }
  }
  return std::nullopt;
}

bool call_stream_session_snapshot_is_current(const CallStreamSessionSnapshot& snapshot) {
  const std::uint64_t generation = session_generation.load();
  TokenCache& cache = session_cache;
  std::lock_guard lock(cache.mutex);
  return cache.value && generation == snapshot.generation && call_stream_session_allowed.load() &&
         *cache.value == snapshot.token;
}

std::optional<CallStreamSessionSnapshot> renewed_call_stream_session_snapshot(const CallStreamSessionSnapshot& old,
                                                                              const Clock& clock) {
  if (call_stream_session_snapshot_is_current(old)) return old;
  auto renewed = cached_call_stream_session_snapshot(clock);
  if (!renewed || renewed->generation != old.generation || renewed->team_id != old.team_id ||
      renewed->agent_id != old.agent_id) {
    return std::nullopt;
  }
  return renewed;
}

}  // namespace voro::client
