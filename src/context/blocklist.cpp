#include "context/blocklist.h"

#include <algorithm>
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
    "kwalletmanager5", "kwalletmanager", "kwalletd5", "kwalletd6", "pinentry", "ksshaskpass",
    // A word too common for a title, but a class of its own: GNOME's KeePass client run from a bundle.
    "secrets"};

// Password managers by the names their makers give them. An AppImage or a tarball has no desktop entry to describe
// it, and runs as a binary no list knows, so its binary, its window's class and its title are looked at for these
// words: a binary "authpass", a class "Gopass-ui", a title "Vault — Buttercup" under a generic class.
constexpr std::string_view kWellKnownPasswordManagers[] = {
    "1password", "authpass", "bitwarden", "buttercup", "dashlane", "enpass", "gopass",  "keepass",
    "keepassx",  "keepassxc", "keeweb",   "lastpass",  "nordpass", "padloc", "passbolt", "passky",
    "psono",     "proton pass", "pwsafe", "roboform"};

// What a password manager calls itself, as words.
constexpr std::string_view kPasswordManagerNames[] = {"password manager", "password safe", "password store",
                                                      "password vault"};

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Lower-cased letters and digits only: "org.gnome.PasswordSafe" reads "orggnomepasswordsafe".
std::string squeezed(std::string_view text) {
  std::string out;
  for (const char c : ascii_lower(text)) {
    if (is_ascii_alnum(c)) out += c;
  }
  return out;
}

// Lower-cased words, each with a space on either side: "Vault.kdbx - Password-Manager" reads
// " vault kdbx password manager ", so a phrase is looked for as " phrase " and "password stored" is no store.
std::string spaced_words(std::string_view text) {
  std::string out = " ";
  for (const char c : ascii_lower(text)) {
    if (is_ascii_alnum(c)) out += c;
    else if (out.back() != ' ') out += ' ';
  }
  if (out.back() != ' ') out += ' ';
  return out;
}

bool has_word(std::string_view words, std::string_view word) {
  return words.find(" " + std::string(word) + " ") != std::string_view::npos;
}

bool names_password_manager_in_words(std::string_view words) {
  return std::ranges::any_of(kPasswordManagerNames, [&](std::string_view name) { return has_word(words, name); });
}

bool names_well_known_password_manager(std::string_view words) {
  return std::ranges::any_of(kWellKnownPasswordManagers, [&](std::string_view name) { return has_word(words, name); });
}

bool names_password_manager_squeezed(std::string_view text) {
  const auto squeezed_text = squeezed(text);
  return std::ranges::any_of(kPasswordManagerNames, [&](std::string_view name) {
    return squeezed_text.find(squeezed(name)) != std::string::npos;
  });
}

}  // namespace

bool is_password_manager(const platform::ForegroundApp& app) {
  if (names_password_manager_squeezed(app.bundle_id) || names_password_manager_squeezed(app.app_name)) return true;
  if (names_well_known_password_manager(spaced_words(app.bundle_id)) ||
      names_well_known_password_manager(spaced_words(app.app_name))) {
    return true;
  }
  const auto title = spaced_words(app.window_title);
  if (names_password_manager_in_words(title) || names_well_known_password_manager(title) || has_word(title, "kdbx")) {
    return true;
  }
  const auto& entry = app.description;
  const auto summary = spaced_words(entry.summary);
  if (names_password_manager_in_words(summary)) return true;
  const bool security = std::ranges::find(entry.categories, "Security") != entry.categories.end();
  return security && (has_word(summary, "password") || has_word(summary, "passwords"));
}

Blocklist Blocklist::with_defaults() {
  Blocklist blocklist;
  blocklist.bundle_ids_.insert(std::begin(kBlockedBundleIds), std::end(kBlockedBundleIds));
  blocklist.names_.insert(std::begin(kBlockedNames), std::end(kBlockedNames));
  return blocklist;
}

bool Blocklist::is_blocked(const platform::ForegroundApp& app) const {
  return bundle_ids_.contains(app.bundle_id) || names_.contains(ascii_lower(app.app_name)) || is_password_manager(app);
}

}  // namespace voro::context
