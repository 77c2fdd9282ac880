#pragma once
// The user's secret store, where the session's tokens live between launches: items found by service and account,
// each holding one secret. A store that cannot do what it was asked answers an error; it never pretends to have
// written or deleted.
//
// Error messages describe the failure only: no adapter puts a secret (or anything derived from one) into them.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace voro::platform {

struct KeychainError {
  std::string message;
};

// The message wordings every adapter uses, so callers and the web interface see one text per kind of failure.
inline KeychainError keychain_unavailable(std::string_view detail) {
  return {"Couldn't access platform secure storage: " + std::string(detail)};
}
// The items are there but locked until the user unlocks the store; unlike a store out of reach, it holds them.
inline KeychainError keychain_locked() { return keychain_unavailable("the keyring is locked"); }
inline KeychainError keychain_failure(std::string_view detail) {
  return {"Platform secure storage failure: " + std::string(detail)};
}

class Keychain {
 public:
  virtual ~Keychain() = default;

  // True for the user's own protected secret store; false for any stand-in that would keep secrets less safely.
  // Sessions are only ever kept in a store that answers true.
  virtual bool is_secure_store() const = 0;

  // The stored bytes, or none when there is no such item.
  virtual Result<std::optional<std::string>, KeychainError> read(std::string_view service,
                                                                 std::string_view account) = 0;
  // Creates the item or replaces its secret.
  virtual Result<void, KeychainError> write(std::string_view service, std::string_view account,
                                            std::string_view secret) = 0;
  // Removes the item; a missing item counts as removed. Success means the store holds no such item any more: one it
  // keeps locked is not removed, and the store answers that it is locked (keychain_locked()).
  virtual Result<void, KeychainError> remove(std::string_view service, std::string_view account) = 0;
  // The program quits: every call under way gives up now and every later one fails at once with the store out of
  // reach, so that the quit waits on nothing the store does. What the store holds stays as it is.
  virtual void abandon_calls() = 0;
};

}  // namespace voro::platform
