#pragma once
// The desktop's own settings for each permission's area: the running desktop's settings program (GNOME's or
// KDE's), opened on the page that matters (sound for the microphone, the keyboard for shortcuts, ...). The program
// is found on PATH or through its desktop entry and started with an argument vector, never through a shell. A
// desktop whose program is not installed or has no page for that area, or a desktop without one of these programs
// (XFCE, Cinnamon, ...), gets a sentence saying so.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/permissions.h"

namespace voro::platform::linux_adapter {

// A settings program as it is installed: its executable's name and its desktop entry.
struct SettingsProgram {
  std::string_view executable;
  std::string_view desktop_id;
};

// Where a program is installed: the executable's path, or none.
using LocateProgram = std::function<std::optional<std::string>(const SettingsProgram&)>;

// The argument vector that opens the area's page with the program of a desktop named in `current_desktop`
// (XDG_CURRENT_DESKTOP, e.g. "KDE" or "ubuntu:GNOME"); where it names none, with a program that runs under any
// desktop (KDE's). None when that program is not installed or has no page for the area.
std::optional<std::vector<std::string>> desktop_settings_command(SettingsPane pane, std::string_view current_desktop,
                                                                 const LocateProgram& locate);

// Opens the area's page with the installed programs; the sentence for the user when none can.
Result<void, std::string> open_desktop_settings(SettingsPane pane);

}  // namespace voro::platform::linux_adapter
