// A window's program is described by its installed desktop entry, found by the names the window gives.

#include "platform/linux/desktop_entries.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace voro::platform::linux_adapter {
namespace {

namespace fs = std::filesystem;

void write_entry(const fs::path& file, const std::string& body) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "[Desktop Entry]\nType=Application\n" << body;
}

TEST(DesktopEntries, AWindowsNamesFindItsEntryByIdOrWindowClass) {
  const testing::TempDir root;
  const auto user = root.path() / "user";
  const auto system = root.path() / "system";
  write_entry(system / "applications" / "org.example.Vault.desktop",
              "Name=Vault\nComment=A password manager\nKeywords=keepass;secure;\nCategories=Utility;GTK;\n");
  write_entry(system / "applications" / "keys.desktop",
              "Name=Keys\nGenericName=Key Ring\nStartupWMClass=KeyRing\nCategories=Security;\n");
  write_entry(system / "applications" / "kde" / "notes.desktop", "Name=Notes\nCategories=Office;\n");
  write_entry(system / "applications" / "editor.desktop", "Name=System Editor\n");
  write_entry(user / "applications" / "editor.desktop", "Name=My Editor\n");  // the user's own hides the system's
  write_entry(user / "applications" / "mail.desktop", "Hidden=true\n");
  write_entry(system / "applications" / "mail.desktop", "Name=Mail\n");
  std::ofstream(system / "applications" / "broken.desktop") << "no group at all\n";
  DesktopEntries entries({user, system});

  const AppDescription vault{{"Utility", "GTK"}, "Vault\n\nA password manager\nkeepass\nsecure"};
  const AppDescription keys{{"Security"}, "Keys\nKey Ring\n"};
  const std::pair<std::vector<std::string>, AppDescription> cases[] = {
      {{"org.example.Vault", "Vault", "vault"}, vault},       // GTK's application id
      {{"ORG.EXAMPLE.VAULT"}, vault},                         // letters compared without case
      {{"python3", "KeyRing"}, keys},                         // no entry is called python3: the class's StartupWMClass
      {{"kde-notes"}, {{"Office"}, "Notes\n\n"}},             // a folder below joins the id with "-"
      {{"editor"}, {{}, "My Editor\n\n"}},
      {{"mail"}, {}},                                         // hidden by the user
      {{"broken"}, {}},
      {{"../system/applications/keys", "/etc/passwd"}, {}},  // names are only compared, never opened
      {{}, {}},
  };
  for (const auto& [names, expected] : cases) {
    EXPECT_EQ(entries.describe(names), expected) << (names.empty() ? "" : names.front());
  }
}

TEST(DesktopEntries, AProgramInstalledLaterIsFoundWithoutARestart) {
  const testing::TempDir root;
  write_entry(root.path() / "applications" / "other.desktop", "Name=Other\n");
  DesktopEntries entries({root.path()});
  EXPECT_EQ(entries.describe({"vault"}), AppDescription{});
  write_entry(root.path() / "applications" / "vault.desktop", "Name=Vault\nGenericName=Password Manager\n");
  EXPECT_EQ(entries.describe({"vault"}), (AppDescription{{}, "Vault\nPassword Manager\n"}));
}

TEST(DesktopEntries, TheDataFoldersFollowTheBaseDirectoryRules) {
  const testing::ScopedEnv home("HOME", "/home/dana");
  const testing::ScopedEnv no_data_home("XDG_DATA_HOME", std::nullopt);
  const testing::ScopedEnv no_data_dirs("XDG_DATA_DIRS", std::nullopt);
  EXPECT_EQ(xdg_data_dirs(), (std::vector<fs::path>{"/home/dana/.local/share", "/usr/local/share", "/usr/share"}));
  const testing::ScopedEnv data_home("XDG_DATA_HOME", "/data/home");
  const testing::ScopedEnv data_dirs("XDG_DATA_DIRS", "/opt/share:relative/share::/var/lib/flatpak/exports/share");
  EXPECT_EQ(xdg_data_dirs(), (std::vector<fs::path>{"/data/home", "/opt/share", "/var/lib/flatpak/exports/share"}));
}

}  // namespace
}  // namespace voro::platform::linux_adapter
