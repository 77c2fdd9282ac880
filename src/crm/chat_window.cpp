#include "crm/chat_window.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "feature_flags/feature_flags.h"

namespace voro::crm {
namespace {

// The chat window when the feature is on and the window exists; null otherwise.
platform::DesktopWindows* chat_window(ipc::App& app) {
  const auto desktop = app.desktop.get();
  if (!services::is_enabled(services::kChatWindowFlag) || !desktop) return nullptr;
  auto& windows = desktop->windows();
  return windows.exists(kChatWindowLabel) ? &windows : nullptr;
}

// The primary monitor, else the window's own; none when neither is known. Only a failing primary query fails.
Result<std::optional<platform::MonitorInfo>, std::string> chosen_monitor(platform::DesktopWindows& windows) {
  auto primary = windows.primary_monitor();
  if (!primary) return err(primary.error());
  if (*primary) return primary;
  auto current = windows.current_monitor(kChatWindowLabel);
  if (!current) return std::optional<platform::MonitorInfo>{};
  return current;
}

Result<void, std::string> centre_show_and_focus(platform::DesktopWindows& windows) {
  auto monitor = chosen_monitor(windows);
  if (!monitor) return err(monitor.error());
  if (*monitor) {
    auto size = windows.outer_size(kChatWindowLabel);
    if (!size) return err(size.error());
    if (auto moved = windows.set_position(kChatWindowLabel, centred_position(**monitor, *size)); !moved) return moved;
  }
  if (auto shown = windows.show(kChatWindowLabel); !shown) return shown;
  return windows.focus(kChatWindowLabel);
}

}  // namespace

platform::PhysicalPosition centred_position(const platform::MonitorInfo& monitor, platform::PhysicalSize window) {
  const double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
  // One axis in logical points: centred (halves away from zero), never below the monitor's edge. The monitor's
  // own position is added, since the primary monitor need not sit at the origin of the screen space.
  const auto axis = [scale](std::int32_t origin, std::uint32_t monitor_extent, std::uint32_t window_extent) {
    const double centred = std::round((monitor_extent / scale - window_extent / scale) / 2.0);
    const double logical = std::round(origin / scale) + std::max(0.0, centred);
    return static_cast<std::int32_t>(std::lround(logical * scale));
  };
  return {axis(monitor.position.x, monitor.size.width, window.width),
          axis(monitor.position.y, monitor.size.height, window.height)};
}

Result<void, std::string> open_chat(ipc::App& app) {
  auto* windows = chat_window(app);
  if (windows == nullptr) return {};
  return centre_show_and_focus(*windows);
}

Result<void, std::string> toggle_chat(ipc::App& app) {
  auto* windows = chat_window(app);
  if (windows == nullptr) return {};
  auto visible = windows->is_visible(kChatWindowLabel);
  if (!visible) return err(visible.error());
  if (*visible) return windows->hide(kChatWindowLabel);
  return centre_show_and_focus(*windows);
}

void register_chat_commands(ipc::Dispatcher& commands) {
  commands.sync("chat_open", open_chat, ipc::app_handle());
  commands.sync("chat_toggle", toggle_chat, ipc::app_handle());
  commands.sync(
      "ui_log",
      [](const std::string& scope, const std::string& message) {
        log::info("voro_desktop_lib::home", "ui", {{"scope", scope}, {"message", message}});
      },
      ipc::arg<std::string>("scope"), ipc::arg<std::string>("message"));
}

}  // namespace voro::crm
