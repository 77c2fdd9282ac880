#pragma once
// The session kept across launches: the access token, the refresh token and the team's feature list, each one
// item of the user's keychain under the service of the running build, plus `SessionStore`, the plain in-memory
// pair of tokens a client carries.
//
//   client::install_keychain(std::make_shared<platform::linux_adapter::SecretServiceKeychain>());  // at start-up
//   if (auto chosen = client::initialize_session_service("com.voro.app"); !chosen) fail(chosen.error().text());
//   auto stored = client::SessionStore::load();          // Result<SessionStore, SessionError>
//   client::SessionStore::persist_keychain(token_response);  // after a sign-in or a rotation
//
// Only a keychain that is the user's own protected store is used; there is no fallback to a file. Tokens never
// appear in an error text or a log line.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/keychain.h"
#include "protocol/auth.h"

namespace voro::client {

inline constexpr std::string_view kSessionJwtAccount = "session_jwt";
inline constexpr std::string_view kRefreshTokenAccount = "refresh_token";
inline constexpr std::string_view kEnabledFeaturesAccount = "enabled_features";

// The keychain services of the production and development builds, and the identifiers that select them.
inline constexpr std::string_view kProductionKeychainService = "so.voro.desktop";
inline constexpr std::string_view kDevelopmentKeychainService = "so.voro.desktop.dev";
inline constexpr std::string_view kProductionAppIdentifier = "com.voro.app";
inline constexpr std::string_view kDevelopmentAppIdentifier = "com.voro.app.dev";

struct SessionError {
  // Unanswered: the keychain did not answer in time; what was asked of it is still under way.
  enum class Kind : unsigned char { Keychain, Unanswered, Identity };
  Kind kind = Kind::Keychain;
  std::string message;

  // "keychain: {}" (Keychain, Unanswered) or "session identity: {}".
  std::string text() const;
};

// The secret store every session operation uses, chosen once at start-up (tests install a fake). Until one is
// installed every operation fails.
void install_keychain(std::shared_ptr<platform::Keychain> keychain);
// As the program quits, before it waits for its threads: the installed store gives up every call under way and
// to come, so no thread is left waiting on a keyring that does not answer. A sign-out the store has not taken
// stays owed in the data folder.
void abandon_keychain_calls();

// Chooses the keychain service from the application identifier, once per process. Same identifier again:
// success; the other one afterwards: "Keychain service is already initialized as {}"; any other identifier:
// "unrecognized application identifier: {}".
Result<void, SessionError> initialize_session_service(std::string_view app_identifier);
// The chosen service, "so.voro.desktop" until one is chosen.
std::string_view keychain_service();

// One keychain item of the current service. A missing item reads as none and deletes as success; a stored value
// that is not UTF-8 text is a failure.
Result<std::optional<std::string>, SessionError> read_secret(std::string_view account);
Result<void, SessionError> write_secret(std::string_view account, std::string_view secret);
Result<void, SessionError> delete_secret(std::string_view account);

// A plain value, copied freely; changing it never touches the keychain. Whoever shares one guards it.
class SessionStore {
 public:
  SessionStore() = default;
  SessionStore(std::optional<std::string> access_token, std::optional<std::string> refresh_token)
      : access_token_(std::move(access_token)), refresh_token_(std::move(refresh_token)) {}

  // Reads "session_jwt" then "refresh_token"; an absent item gives an absent token, a stored empty text a present
  // empty one. Fails as a whole with the first read that failed. While a sign-out is owed (session_sign_out_owed.h)
  // nothing is read and the session is empty.
  static Result<SessionStore, SessionError> load();
  // The same read while a sign-out is owed too: the session the user signs out of, which the sign-out revokes at
  // the service before the keychain lets go of it.
  static Result<SessionStore, SessionError> load_signed_out_of();
  // The stored feature names; none when the item is missing, unreadable or not a JSON array of strings, or while a
  // sign-out is owed.
  static std::optional<std::vector<std::string>> load_features();
  // Writes the access token, then the refresh token unless empty, then the feature list unless empty; stops at
  // the first failure, leaving what was written.
  static Result<void, SessionError> persist_keychain(const protocol::AuthTokenResponse& response);

  // Forgets both tokens, then deletes the three items in order; stops at the first deletion that fails.
  Result<void, SessionError> clear();

  // Memory only. Both tokens become present copies of the response's, even when empty.
  void adopt_tokens(const protocol::AuthTokenResponse& response);
  // Memory only; an empty token is stored as present and empty.
  void adopt_access_token(std::string token);
  // Memory only; an empty token leaves the store unchanged.
  void adopt_refresh_token(std::string token);

  const std::optional<std::string>& access_token() const { return access_token_; }
  const std::optional<std::string>& refresh_token() const { return refresh_token_; }

 private:
  std::optional<std::string> access_token_;
  std::optional<std::string> refresh_token_;
};

}  // namespace voro::client
