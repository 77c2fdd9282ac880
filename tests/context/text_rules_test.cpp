#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "context/blocklist.h"
#include "context/extract.h"
#include "context/text_hash.h"

namespace voro::context {
namespace {

TEST(TextHash, MatchesTheWorkedValueAndHashesEmptyToZero) {
  EXPECT_EQ(text_hash("abc"), 0x20b6eb5ba166bcaaULL);
  EXPECT_EQ(text_hash(""), 0U);
  // NUL bytes are part of the text, not its end.
  EXPECT_NE(text_hash(std::string("ab\0c", 4)), text_hash("ab"));
}

TEST(TextHash, StoredFormIsSixteenLowerCaseDigits) {
  EXPECT_EQ(format_phash(7), "0000000000000007");
  EXPECT_EQ(format_phash(0x20b6eb5ba166bcaaULL), "20b6eb5ba166bcaa");
  EXPECT_EQ(parse_phash(format_phash(UINT64_MAX)), UINT64_MAX);
}

TEST(TextHash, ParsesStoredHashesLikeTheDuplicateScan) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  const Case cases[] = {
      {"0000000000000007", 7},
      {"ABCdef", 0xabcdef},
      {"+ff", 0xff},
      {"00000000000000000000000000000001", 1},  // leading zeros do not count towards the 64 bits
      {"ffffffffffffffff", UINT64_MAX},
      {"10000000000000000", std::nullopt},  // 65 bits
      {"", std::nullopt},
      {"+", std::nullopt},
      {"zz", std::nullopt},
      {"-1", std::nullopt},
      {" 7", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_phash(c.text), c.value) << c.text;
}

TEST(TextRules, NeedsOcrSupplement) {
  const std::string long_text(200, 'x');
  struct Case {
    const char* bundle_id;
    const char* app_name;
    std::optional<std::string> a11y;
    bool expected;
  };
  const Case cases[] = {
      {"com.example.notes", "Notes", std::nullopt, true},
      {"com.example.notes", "Notes", std::string(199, 'x'), true},
      {"com.example.notes", "Notes", std::string(), true},
      {"com.example.notes", "Notes", long_text, false},
      {"com.example.SlackDesktop", "Work chat", long_text, true},
      {"com.example.Messages", "Texts", long_text, true},
      {"org.example.browser", "Google Chrome", long_text, true},
      {"org.example.browser", "SEARCH", long_text, true},  // "arc" inside the name
      {"org.example.editor", "Cursor", long_text, true},
      {"org.example.cursor", "Editor", long_text, false},  // "cursor" is a name hint only
      {"com.example.safari", "Browser", long_text, false},  // "safari" is a name hint only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(needs_ocr_supplement(c.bundle_id, c.app_name, c.a11y), c.expected) << c.bundle_id << " " << c.app_name;
  }
}

TEST(TextRules, MergeExtracted) {
  struct Case {
    std::optional<std::string> a11y;
    std::optional<std::string> ocr;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {"ax", std::nullopt, "ax"},
      {std::nullopt, "seen", "seen"},
      {"ax", "seen", "ax\n\n[screen OCR]\nseen"},
      {"", "seen", "\n\n[screen OCR]\nseen"},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto content = merge_extracted(c.a11y, c.ocr);
    EXPECT_EQ(content.text, c.text);
    EXPECT_EQ(content.a11y_text, c.a11y);
    EXPECT_EQ(content.ocr_text, c.ocr);
  }
}

TEST(Blocklist, BlocksByExactBundleIdOrWholeLowerCasedName) {
  const auto blocklist = Blocklist::with_defaults();
  struct Case {
    const char* bundle_id;
    const char* app_name;
    bool blocked;
  };
  const Case cases[] = {
      {"com.apple.keychainaccess", "Anything", true},
      {"com.1password.1password", "x", true},
      {"com.agilebits.onepassword7", "x", true},
      {"com.apple.Passwords", "x", true},
      {"com.voro.app", "x", true},
      {"com.voro.app.dev", "x", true},
      {"com.example.a", "Keychain Access", true},
      {"com.example.a", "kEyChAiN aCcEsS", true},
      {"com.example.a", "1Password", true},
      {"com.example.a", "VORO", true},
      {"com.example.a", "Keychain Access 2", false},  // the whole name must match
      {"COM.APPLE.KEYCHAINACCESS", "x", false},         // bundle ids are compared exactly
      {"com.apple.passwords", "x", false},
      {"com.example.a", "My Passwords", false},
      // Linux programs: the identity is the binary's name, the name is the window's class.
      {"keepassxc", "KeePassXC", true},
      {"mono", "KeePass2", true},
      {"pinentry-gnome3", "Pinentry-gnome3", true},
      {"gcr-prompter", "Gcr-prompter", true},
      {"org.gnome.seahorse.application", "Seahorse", true},
      {"keepassxc-proxy", "KeePassXC Browser Proxy", true},  // its class names the manager
      {"pinentry-tty", "xterm", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blocklist.is_blocked(platform::ForegroundApp{c.bundle_id, c.app_name, "Window"}), c.blocked)
        << c.app_name;
  }
}

TEST(Blocklist, APasswordManagerNoListNamesIsKnownByWhatItSaysItIs) {
  const auto blocklist = Blocklist::with_defaults();
  const platform::AppDescription none;
  const platform::AppDescription secrets{{"Utility", "GTK", "GNOME"}, "Secrets\n\nA password manager for GNOME\nkeepass"};
  const platform::AppDescription qtpass{{"Security", "Utility"}, "QtPass\nPassword Manager\n\nPassword\nManager"};
  const platform::AppDescription keyring{{"GTK", "Utility", "Security"}, "Passwords and Keys\n\nManage keys\nssh"};
  const platform::AppDescription firewall{{"Settings", "Security"}, "Firewall Configuration\n\nConfigure it\nsecurity"};
  const platform::AppDescription notes{{"Utility"}, "Notes\n\nKeep your password hints and shopping lists"};
  struct Case {
    const char* why;
    platform::ForegroundApp app;
    bool blocked;
  };
  const Case cases[] = {
      {"a desktop entry that calls it a password manager", {"python3", "Secrets", "Vault", secrets}, true},
      {"a generic name of password manager", {"qtpass", "QtPass", "QtPass", qtpass}, true},
      {"a security tool that speaks of passwords", {"python3", "Keys", "Keys", keyring}, true},
      {"a security tool without passwords", {"gufw", "Gufw", "Firewall", firewall}, false},
      {"passwords mentioned outside security", {"notes", "Notes", "Notes", notes}, false},
      {"a class naming one", {"python3", "Gnome-passwordsafe", "Safe", none}, true},
      {"an identity naming one", {"org.example.PasswordVault", "Vault", "Vault", none}, true},
      {"a title naming one", {"chromium", "Chromium", "Google Password Manager - Chromium", none}, true},
      {"a title naming a KeePass database", {"keeweb", "KeeWeb", "Work.kdbx - KeeWeb", none}, true},
      // Run from an AppImage or a tarball: no desktop entry, a binary no list knows.
      {"an AppImage's class", {"buttercup", "Buttercup", "Vault", none}, true},
      {"a class of words", {"gopass-ui", "Gopass-ui", "gopass", none}, true},
      {"a binary naming one under another class", {"authpass", "Flutter", "Unlock", none}, true},
      {"an identity whose last word names one", {"design.example.authpass", "Vault", "Vault", none}, true},
      {"AuthPass run from its bundle", {"authpass", "AuthPass", "AuthPass", none}, true},
      {"KeeWeb's class", {"keeweb-bin", "KeeWeb", "Work", none}, true},
      {"GNOME Secrets' class", {"python3", "Secrets", "Vault", none}, true},
      {"a title under a generic class", {"electron", "Electron", "Vault — Buttercup", none}, true},
      {"a title naming a two-word manager", {"electron", "Electron", "Proton Pass", none}, true},
      {"secrets in a title are not a manager", {"gedit", "Gedit", "Trade Secrets — notes.txt", none}, false},
      {"a name inside a word is not a manager", {"firefox", "Firefox", "Buttercups in spring — Firefox", none},
       false},
      {"a password in the title is not a manager", {"firefox", "Firefox", "Change your password stored online", none},
       false},
      {"a name only containing the word", {"com.example.a", "My Passwords", "Passwords", none}, false},
      {"an ordinary window", {"gedit", "Gedit", "notes.txt", none}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(blocklist.is_blocked(c.app), c.blocked) << c.why;
}

}  // namespace
}  // namespace voro::context
