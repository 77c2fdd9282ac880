#include "client/session_store.h"

#include <atomic>
#include <mutex>

#include "base/log.h"
#include "base/text.h"
#include "client/session_sign_out_owed.h"
#include "protocol/json/record.h"

namespace voro::client {
namespace {

constexpr std::string_view kSessionStoreLogTarget = "voro_desktop_lib::session";

// 0 until chosen, then 1 + the index into kServices. Written once; reads need no lock.
constexpr std::string_view kServices[] = {kProductionKeychainService, kDevelopmentKeychainService};
std::atomic<int> chosen_service{0};

std::mutex keychain_mutex;
// guarded by keychain_mutex. The session writes' thread still uses the keychain while the process exits: it is never
// destroyed, so no exit destructor ends the keychain (and its bus watches) under that thread.
std::shared_ptr<platform::Keychain>& installed_keychain = *new std::shared_ptr<platform::Keychain>;

SessionError keychain_error(std::string message) { return {SessionError::Kind::Keychain, std::move(message)}; }

// The store every operation goes through: installed, and the user's own protected store.
Result<std::shared_ptr<platform::Keychain>, SessionError> keyring_entry() {
  std::shared_ptr<platform::Keychain> keychain;
  {
    std::lock_guard lock(keychain_mutex);
    keychain = installed_keychain;
  }
  if (!keychain) return err(keychain_error(platform::keychain_unavailable("no secret store is installed").message));
  if (!keychain->is_secure_store()) return err(keychain_error("native macOS Keychain backend is not active"));
  return keychain;
}

}  // namespace

std::string SessionError::text() const {
  return (kind == Kind::Identity ? "session identity: " : "keychain: ") + message;
}

void install_keychain(std::shared_ptr<platform::Keychain> keychain) {
  std::lock_guard lock(keychain_mutex);
  installed_keychain = std::move(keychain);
}

void abandon_keychain_calls() {
  std::shared_ptr<platform::Keychain> keychain;
  {
    std::lock_guard lock(keychain_mutex);
    keychain = installed_keychain;
  }
  if (keychain) keychain->abandon_calls();
}

Result<void, SessionError> initialize_session_service(std::string_view app_identifier) {
  int wanted = 0;
  if (app_identifier == kProductionAppIdentifier) wanted = 1;
  if (app_identifier == kDevelopmentAppIdentifier) wanted = 2;
  if (wanted == 0) {
    return err(SessionError{SessionError::Kind::Identity,
                            "unrecognized application identifier: " + std::string(app_identifier)});
  }
  int current = 0;
  if (chosen_service.compare_exchange_strong(current, wanted) || current == wanted) return {};
  return err(SessionError{SessionError::Kind::Identity, "Keychain service is already initialized as " +
                                                            std::string(kServices[current - 1])});
}

std::string_view keychain_service() {
  const int chosen = chosen_service.load();
  return chosen == 0 ? kProductionKeychainService : kServices[chosen - 1];
}

Result<std::optional<std::string>, SessionError> read_secret(std::string_view account) {
  auto keychain = keyring_entry();
  if (!keychain) return err(std::move(keychain.error()));
  auto value = (*keychain)->read(keychain_service(), account);
  if (!value) return err(keychain_error(std::move(value.error().message)));
  if (*value && !is_valid_utf8(**value)) return err(keychain_error("Data is not UTF-8 encoded"));
  return std::move(*value);
}

Result<void, SessionError> write_secret(std::string_view account, std::string_view secret) {
  auto keychain = keyring_entry();
  if (!keychain) return err(std::move(keychain.error()));
  auto written = (*keychain)->write(keychain_service(), account, secret);
  if (!written) return err(keychain_error(std::move(written.error().message)));
  return {};
}

Result<void, SessionError> delete_secret(std::string_view account) {
  auto keychain = keyring_entry();
  if (!keychain) return err(std::move(keychain.error()));
  auto removed = (*keychain)->remove(keychain_service(), account);
  if (!removed) return err(keychain_error(std::move(removed.error().message)));
  return {};
}

Result<SessionStore, SessionError> SessionStore::load() {
  // What the keychain may still hold is the session the user signed out of.
  if (sign_out_owed()) return SessionStore{};
  return load_signed_out_of();
}

Result<SessionStore, SessionError> SessionStore::load_signed_out_of() {
  auto access = read_secret(kSessionJwtAccount);
  if (!access) return err(std::move(access.error()));
  auto refresh = read_secret(kRefreshTokenAccount);
  if (!refresh) return err(std::move(refresh.error()));
  return SessionStore(std::move(*access), std::move(*refresh));
}

std::optional<std::vector<std::string>> SessionStore::load_features() {
  if (sign_out_owed()) return std::nullopt;
  auto stored = read_secret(kEnabledFeaturesAccount);
  if (!stored) {
    log::warn(kSessionStoreLogTarget, "failed to read the stored feature list", {{"error", stored.error().text()}});
    return std::nullopt;
  }
  if (!*stored) return std::nullopt;
  auto names = protocol::json::parse<std::vector<std::string>>(**stored);
  if (!names) return std::nullopt;
  return std::move(*names);
}

Result<void, SessionError> SessionStore::persist_keychain(const protocol::AuthTokenResponse& response) {
  if (auto written = write_secret(kSessionJwtAccount, response.access_token); !written) return written;
  if (!response.refresh_token.empty()) {
    if (auto written = write_secret(kRefreshTokenAccount, response.refresh_token); !written) return written;
  }
  if (!response.features.empty()) {
    return write_secret(kEnabledFeaturesAccount, protocol::json::to_text(response.features));
  }
  return {};
}

Result<void, SessionError> SessionStore::clear() {
  access_token_.reset();
  refresh_token_.reset();
  for (const std::string_view account : {kSessionJwtAccount, kRefreshTokenAccount, kEnabledFeaturesAccount}) {
    if (auto removed = delete_secret(account); !removed) return removed;
  }
  return {};
}

void SessionStore::adopt_tokens(const protocol::AuthTokenResponse& response) {
  access_token_ = response.access_token;
  refresh_token_ = response.refresh_token;
}

void SessionStore::adopt_access_token(std::string token) { access_token_ = std::move(token); }

void SessionStore::adopt_refresh_token(std::string token) {
  if (!token.empty()) refresh_token_ = std::move(token);
}

}  // namespace voro::client
