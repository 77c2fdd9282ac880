#pragma once
// The tray icon "voro-tray": its menu, what the entries and a left click do, and building it at start-up.

#include <string>
#include <vector>

#include "base/result.h"
#include "ipc/app_handle.h"
#include "platform/desktop_shell.h"

namespace voro::notch {

// What the log says while the desktop shows no tray icon: where the menu's actions are in Voro's own windows.
inline constexpr std::string_view kNoTrayLog =
    "the desktop shows no tray icon; its menu's actions are in the notch's workspace: Quit Voro and the screen and "
    "audio capture (Pause Capture) in Settings, the contacts in Records";

// The seven entries, in order.
std::vector<platform::TrayMenuEntry> tray_menu();
// What picking a menu entry does; unknown ids do nothing.
void handle_tray_menu(ipc::App& app, std::string_view entry_id);
// A left click (on release) opens the notch.
void handle_tray_click(ipc::App& app);
// Starts a call by hand (the tray entry and Super+Shift+M); "call detector is not running" before call detection.
Result<void, std::string> start_call_by_hand(ipc::App& app);
// Builds the tray with the icon, the tooltip of the current state and the menu. Main thread.
Result<void, std::string> build_tray(ipc::App& app);

}  // namespace voro::notch
