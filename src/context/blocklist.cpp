#include "context/blocklist.h"

#include <iterator>

#include "base/app_paths.h"
#include "base/text.h"

namespace voro::context {
namespace {

constexpr std::string_view kBlockedBundleIds[] = {
    "com.apple.keychainaccess", "com.1password.1password", "com.agilebits.onepassword7", "com.apple.Passwords",
    kAppIdentifier, kDevAppIdentifier,
    // On Linux a program's identity is its binary's name, lower-cased: password managers, the keyring's and the
    // wallet's managers, and the password prompts of the keyring, of GnuPG (pinentry) and of SSH.
    "keepassxc", "keepassx", "bitwarden", "1password", "enpass", "seahorse", "gcr-prompter", "gcr-viewer",
    "kwalletmanager5", "kwalletmanager", "kwalletd5", "kwalletd6", "ksecretd", "pinentry", "pinentry-gtk-2",
    "pinentry-gtk", "pinentry-gnome3", "pinentry-qt", "pinentry-qt5", "pinentry-fltk", "ksshaskpass",
    "ssh-askpass", "ssh-askpass-gnome", "lxqt-openssh-askpass"};
// Names are compared with a window's class on Linux, which names the program where its binary does not (KeePass
// runs inside the .NET runtime) and keeps the maker's capitals ("KeePassXC", "Gcr-prompter").
constexpr std::string_view kBlockedNames[] = {
    "1password", "keychain access", "passwords", "voro",
    "keepassxc", "keepass2", "keepass", "keepassx", "bitwarden", "enpass", "seahorse", "gcr-prompter",
    "kwalletmanager5", "kwalletmanager", "kwalletd5", "kwalletd6", "pinentry", "ksshaskpass"};

}  // namespace

Blocklist Blocklist::with_defaults() {
  Blocklist blocklist;
  blocklist.bundle_ids_.insert(std::begin(kBlockedBundleIds), std::end(kBlockedBundleIds));
  blocklist.names_.insert(std::begin(kBlockedNames), std::end(kBlockedNames));
  return blocklist;
}

bool Blocklist::is_blocked(std::string_view bundle_id, std::string_view app_name) const {
  return bundle_ids_.contains(bundle_id) || names_.contains(ascii_lower(app_name));
}

}  // namespace voro::context
