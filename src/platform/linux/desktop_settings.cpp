#include "platform/linux/desktop_settings.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cstdlib>

#include <fmt/format.h>

namespace voro::platform::linux_adapter {
namespace {

// Each area's page in each program (empty: the program has none), and how the user would name the area.
struct AreaPages {
  SettingsPane pane;
  std::string_view gnome_panel;
  std::string_view kde_module;
  std::string_view topic;
};
constexpr AreaPages kAreaPages[] = {
    {SettingsPane::Calendar, "online-accounts", "kcm_kaccounts", "online accounts"},
    {SettingsPane::Microphone, "sound", "kcm_pulseaudio", "sound"},
    {SettingsPane::SystemAudio, "sound", "kcm_pulseaudio", "sound"},
    {SettingsPane::Accessibility, "universal-access", "kcm_access", "accessibility"},
    {SettingsPane::InputMonitoring, "keyboard", "kcm_keys", "keyboard"},
    {SettingsPane::ScreenRecording, "privacy", "", "privacy"},
};

// Each desktop's settings program, with its page of each area. GNOME's refuses to start under another desktop;
// KDE's runs under any.
struct DesktopProgram {
  SettingsProgram program;
  std::string_view desktop;  // as XDG_CURRENT_DESKTOP names it
  bool runs_elsewhere;
  std::string_view AreaPages::*page;
};
constexpr DesktopProgram kDesktopPrograms[] = {
    {{"gnome-control-center", "org.gnome.Settings.desktop"}, "GNOME", false, &AreaPages::gnome_panel},
    {{"systemsettings", "systemsettings.desktop"}, "KDE", true, &AreaPages::kde_module},
};

const AreaPages& pages_of(SettingsPane pane) {
  for (const auto& pages : kAreaPages) {
    if (pages.pane == pane) return pages;
  }
  return kAreaPages[0];
}

std::optional<std::string> find_on_path(const char* program) {
  gchar* found = g_find_program_in_path(program);
  if (found == nullptr) return std::nullopt;
  std::string path(found);
  g_free(found);
  return path;
}

std::optional<std::string> locate_installed(const SettingsProgram& program) {
  if (auto path = find_on_path(std::string(program.executable).c_str())) return path;
  GDesktopAppInfo* entry = g_desktop_app_info_new(std::string(program.desktop_id).c_str());
  if (entry == nullptr) return std::nullopt;
  const char* executable = g_app_info_get_executable(G_APP_INFO(entry));
  std::optional<std::string> path = executable != nullptr ? find_on_path(executable) : std::nullopt;
  g_object_unref(entry);
  return path;
}

// Whether the colon-separated desktop list names `desktop` ("ubuntu:GNOME" names GNOME).
bool names_desktop(std::string_view desktops, std::string_view desktop) {
  while (true) {
    const auto colon = desktops.find(':');
    if (desktops.substr(0, colon) == desktop) return true;
    if (colon == std::string_view::npos) return false;
    desktops.remove_prefix(colon + 1);
  }
}

}  // namespace

std::optional<std::vector<std::string>> desktop_settings_command(SettingsPane pane, std::string_view current_desktop,
                                                                 const LocateProgram& locate) {
  const AreaPages& pages = pages_of(pane);
  for (const auto& candidate : kDesktopPrograms) {
    // Another desktop's program only where none is named: one that does start configures that desktop, not this.
    const bool runs_here =
        current_desktop.empty() ? candidate.runs_elsewhere : names_desktop(current_desktop, candidate.desktop);
    const std::string_view page = pages.*candidate.page;
    if (!runs_here || page.empty()) continue;
    if (auto path = locate(candidate.program)) return std::vector<std::string>{std::move(*path), std::string(page)};
  }
  return std::nullopt;
}

Result<void, std::string> open_desktop_settings(SettingsPane pane) {
  const auto topic = pages_of(pane).topic;
  const char* current_desktop = std::getenv("XDG_CURRENT_DESKTOP");
  auto command = desktop_settings_command(pane, current_desktop != nullptr ? current_desktop : "", locate_installed);
  if (!command) {
    return err(fmt::format("This desktop has no {} settings that Voro can open. Open them from your desktop's "
                           "settings.",
                           topic));
  }
  std::vector<gchar*> argv;
  for (auto& argument : *command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  GError* error = nullptr;
  // Not reaped by us: GLib hands the program over to the system, so it lives on after we exit.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr, nullptr, &error)) {
    std::string message = fmt::format("Voro could not open the {} settings: {}", topic, error->message);
    g_error_free(error);
    return err(std::move(message));
  }
  return {};
}

}  // namespace voro::platform::linux_adapter
