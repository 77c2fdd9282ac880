#pragma once
// The keychain on Linux: the desktop's Secret Service (GNOME Keyring, KWallet and others speak it) through
// libsecret. Items carry the attributes "service" and "account" and go to the default collection, which the
// desktop keeps encrypted and unlocks with the user's login. A collection that is still locked (a desktop that
// logged in by itself) is no empty one: a read that finds the session's items locked fails with "... the keyring
// is locked" at once, the first one in the process having asked the desktop to unlock them (the prompt waits for
// the user's answer on a thread of its own); a read after the user unlocked them finds the session. A removal
// deletes the items only while none of them is locked: one that meets locked items deletes none of those, asks
// for the same one prompt and fails with "... the keyring is locked"; it succeeds once a search finds none of the
// items. Without a Secret Service on the session bus every operation fails with "Couldn't access platform secure
// storage: ..."; nothing falls back to a file. When the session bus restarts, the next operation reaches the
// Secret Service on the new bus; when the keyring restarts, the one running now. `may_answer_again` (given at
// construction) hears every moment the keyring may answer what it refused before: the user answered the prompt
// by unlocking (on the prompt's thread), a collection changed (unlocked some other way) or a keyring started on
// the bus (on the main thread). Made on the main thread; the operations may run on any thread.

#include <gio/gio.h>

#include <functional>
#include <string>

#include "platform/keychain.h"

namespace voro::platform::linux_adapter {

class SecretServiceKeychain final : public Keychain {
 public:
  explicit SecretServiceKeychain(std::function<void()> may_answer_again = {});
  ~SecretServiceKeychain() override;
  SecretServiceKeychain(const SecretServiceKeychain&) = delete;
  SecretServiceKeychain& operator=(const SecretServiceKeychain&) = delete;

  bool is_secure_store() const override { return true; }
  Result<std::optional<std::string>, KeychainError> read(std::string_view service, std::string_view account) override;
  Result<void, KeychainError> write(std::string_view service, std::string_view account,
                                    std::string_view secret) override;
  Result<void, KeychainError> remove(std::string_view service, std::string_view account) override;
  void abandon_calls() override;

 private:
  void follow(GDBusConnection* bus);
  void stop_following();

  std::function<void()> may_answer_again_;
  // The bus the keyring is followed on (main thread only), with the watch of its name, the name's owner (the
  // keyring running now) and the watch of its collections' changes.
  GDBusConnection* followed_ = nullptr;
  unsigned name_watch_ = 0;
  std::string keyring_owner_;
  unsigned collection_changes_ = 0;
  unsigned bus_watch_;
  // Cancels every call of the store, under way or to come (the unlock prompt's wait too).
  GCancellable* cancel_;
};

}  // namespace voro::platform::linux_adapter
