#pragma once
// The chat window, shown centred on request when the team has the `chat_window` feature, and the one log line a
// page may write. Main thread only.

#include <string>

#include "base/result.h"
#include "ipc/app_handle.h"
#include "ipc/dispatcher.h"
#include "platform/desktop_shell.h"

namespace voro::crm {

inline constexpr std::string_view kChatWindowLabel = "chat";

// Where a window of `window` pixels goes to sit centred on `monitor`, in pixels: centred in logical points on
// the monitor's own area, never left of or above it.
platform::PhysicalPosition centred_position(const platform::MonitorInfo& monitor, platform::PhysicalSize window);

// Centres, shows and focuses the chat window. Without the feature or the window it does nothing.
Result<void, std::string> open_chat(ipc::App& app);
// Hides a visible chat window, opens a hidden one.
Result<void, std::string> toggle_chat(ipc::App& app);

// `chat_open`, `chat_toggle`, `ui_log`.
void register_chat_commands(ipc::Dispatcher& commands);

}  // namespace voro::crm
