// The permission panes open the desktop's own settings program on the page for the area, found on PATH or
// through its desktop entry and started with an argument vector; without one the page gets a sentence.

#include "platform/linux/desktop_settings.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace voro::platform::linux_adapter {
namespace {

using Argv = std::optional<std::vector<std::string>>;

LocateProgram installed(std::vector<std::string_view> executables) {
  return [executables](const SettingsProgram& program) -> std::optional<std::string> {
    for (auto name : executables) {
      if (name == program.executable) return "/usr/bin/" + std::string(name);
    }
    return std::nullopt;
  };
}

TEST(DesktopSettings, EachAreaOpensItsPageInTheFirstProgramThatHasOne) {
  const auto gnome = installed({"gnome-control-center", "systemsettings"});
  const auto kde = installed({"systemsettings"});
  const auto none = installed({});
  struct Case {
    SettingsPane pane;
    Argv with_gnome;
    Argv with_kde;
  };
  const Case cases[] = {
      {SettingsPane::Microphone, Argv({"/usr/bin/gnome-control-center", "sound"}),
       Argv({"/usr/bin/systemsettings", "kcm_pulseaudio"})},
      {SettingsPane::SystemAudio, Argv({"/usr/bin/gnome-control-center", "sound"}),
       Argv({"/usr/bin/systemsettings", "kcm_pulseaudio"})},
      {SettingsPane::Accessibility, Argv({"/usr/bin/gnome-control-center", "universal-access"}),
       Argv({"/usr/bin/systemsettings", "kcm_access"})},
      {SettingsPane::InputMonitoring, Argv({"/usr/bin/gnome-control-center", "keyboard"}),
       Argv({"/usr/bin/systemsettings", "kcm_keys"})},
      {SettingsPane::Calendar, Argv({"/usr/bin/gnome-control-center", "online-accounts"}),
       Argv({"/usr/bin/systemsettings", "kcm_kaccounts"})},
      // KDE has no privacy page for screen pictures.
      {SettingsPane::ScreenRecording, Argv({"/usr/bin/gnome-control-center", "privacy"}), std::nullopt},
  };
  for (const auto& c : cases) {
    const int pane = static_cast<int>(c.pane);
    EXPECT_EQ(desktop_settings_command(c.pane, "GNOME", gnome), c.with_gnome) << pane;
    EXPECT_EQ(desktop_settings_command(c.pane, "KDE", kde), c.with_kde) << pane;
    EXPECT_EQ(desktop_settings_command(c.pane, "", none), std::nullopt) << pane;
  }
}

// Another desktop's program would start and configure nothing here (GNOME's refuses outright outside GNOME), so
// only the running desktop's own opens; where none is named, only one that runs under any desktop.
TEST(DesktopSettings, OnlyTheRunningDesktopsOwnProgramOpens) {
  const auto both = installed({"gnome-control-center", "systemsettings"});
  const auto gnome_only = installed({"gnome-control-center"});
  const Argv gnome_sound({"/usr/bin/gnome-control-center", "sound"});
  const Argv kde_sound({"/usr/bin/systemsettings", "kcm_pulseaudio"});
  const std::tuple<const char*, LocateProgram, SettingsPane, Argv> cases[] = {
      {"KDE", both, SettingsPane::Microphone, kde_sound},
      {"GNOME", both, SettingsPane::Microphone, gnome_sound},
      {"ubuntu:GNOME", both, SettingsPane::Microphone, gnome_sound},
      {"X-Custom:KDE", both, SettingsPane::Microphone, kde_sound},
      {"KDEx", both, SettingsPane::Microphone, std::nullopt},  // a whole desktop name, not a part
      {"XFCE", both, SettingsPane::Microphone, std::nullopt},
      {"X-Cinnamon", both, SettingsPane::Accessibility, std::nullopt},
      {"KDE", gnome_only, SettingsPane::Microphone, std::nullopt},
      {"KDE", both, SettingsPane::ScreenRecording, std::nullopt},
      // No desktop named: KDE's program runs anywhere, GNOME's would refuse.
      {"", both, SettingsPane::Microphone, kde_sound},
      {"", gnome_only, SettingsPane::Microphone, std::nullopt},
      {"", both, SettingsPane::ScreenRecording, std::nullopt},
  };
  for (const auto& [desktop, locate, pane, expected] : cases) {
    EXPECT_EQ(desktop_settings_command(pane, desktop, locate), expected) << desktop << " " << static_cast<int>(pane);
  }
}

// A stand-in settings program that writes the arguments it got beside itself.
std::filesystem::path write_program(const std::filesystem::path& folder, const char* name) {
  const auto path = folder / name;
  std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

std::string arguments_of(const std::filesystem::path& program) {
  const auto written = std::filesystem::path(program.string() + ".args");
  // The program runs on its own: its answer arrives when it does.
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    std::ifstream in(written);
    std::stringstream text;
    text << in.rdbuf();
    if (!text.str().empty() && text.str().back() == '\n') return text.str();
  }
  return {};
}

TEST(DesktopSettings, FindsTheProgramOnPathOrThroughItsDesktopEntry) {
  const testing::TempDir root;
  const auto on_path = root.path() / "bin";
  const auto elsewhere = root.path() / "opt";
  const auto entries = root.path() / "data" / "applications";
  for (const auto& folder : {on_path, elsewhere, entries}) std::filesystem::create_directories(folder);
  const auto kde = write_program(elsewhere, "systemsettings");
  std::ofstream(entries / "systemsettings.desktop")
      << "[Desktop Entry]\nType=Application\nName=System Settings\nExec=" << kde.string() << "\n";
  const testing::ScopedEnv path("PATH", (root.path() / "empty").string());
  const testing::ScopedEnv data_home("XDG_DATA_HOME", (root.path() / "data").string());
  const testing::ScopedEnv data_dirs("XDG_DATA_DIRS", (root.path() / "none").string());
  const testing::ScopedEnv no_desktop("XDG_CURRENT_DESKTOP", std::nullopt);

  // Only the desktop entry knows the KDE program, which has no page for screen pictures.
  ASSERT_TRUE(open_desktop_settings(SettingsPane::Microphone));
  EXPECT_EQ(arguments_of(kde), "kcm_pulseaudio\n");
  const auto refused = open_desktop_settings(SettingsPane::ScreenRecording);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "This desktop has no privacy settings that Voro can open. Open them from your desktop's settings.");

  const auto gnome = write_program(on_path, "gnome-control-center");
  const testing::ScopedEnv gnome_path("PATH", on_path.string());
  const testing::ScopedEnv gnome_desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
  ASSERT_TRUE(open_desktop_settings(SettingsPane::Accessibility));
  EXPECT_EQ(arguments_of(gnome), "universal-access\n");

  // On KDE its own program opens, though GNOME's is installed too; on XFCE neither does.
  std::filesystem::remove(kde.string() + ".args");
  const testing::ScopedEnv kde_desktop("XDG_CURRENT_DESKTOP", "KDE");
  ASSERT_TRUE(open_desktop_settings(SettingsPane::Accessibility));
  EXPECT_EQ(arguments_of(kde), "kcm_access\n");
  const testing::ScopedEnv xfce_desktop("XDG_CURRENT_DESKTOP", "XFCE");
  EXPECT_EQ(open_desktop_settings(SettingsPane::Microphone).error(),
            "This desktop has no sound settings that Voro can open. Open them from your desktop's settings.");
}

}  // namespace
}  // namespace voro::platform::linux_adapter
