#pragma once
// Applications that are never captured: password managers, the system keychain and this application itself.
// Besides the named ones, a window is taken for a password manager's by what it says it is: its program's identity
// or class, its title, or the program's desktop entry (on Linux, where a password manager may run as "python3"
// under a class no list knows).

#include <set>
#include <string>
#include <string_view>

#include "platform/foreground.h"

namespace voro::context {

class Blocklist {
 public:
  static Blocklist with_defaults();

  // Blocked when the bundle id is listed (compared exactly), or the whole name is (ASCII letters lower-cased), or
  // `is_password_manager` holds.
  bool is_blocked(const platform::ForegroundApp& app) const;

 private:
  std::set<std::string, std::less<>> bundle_ids_;
  std::set<std::string, std::less<>> names_;
};

// Whether the window says it is a password manager's: its identity or class names one when read without
// separators ("gnome-passwordsafe", "org.example.PasswordManager"); its class or title names a well-known one in
// words ("Gopass-ui", "Vault — Buttercup"); its title names one in words ("Google Password Manager") or names a
// KeePass database ("Vault.kdbx"); or the program's desktop entry describes it as one, or files it under
// "Security" and speaks of passwords. The names: password manager, safe, store and vault.
bool is_password_manager(const platform::ForegroundApp& app);

}  // namespace voro::context
