#pragma once
// The running applications as dictation sees them on X11: the frontmost one by the shared window-identity rule,
// with the categories of its desktop entry, bringing one back to the front, and its icon drawn from _NET_WM_ICON.
// One connection of its own, used by one caller at a time.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/desktop_entries.h"
#include "platform/linux/x11_connection.h"
#include "platform/workspace.h"

namespace voro::platform::linux_adapter {

class X11Workspace final : public Workspace {
 public:
  explicit X11Workspace(std::vector<std::filesystem::path> data_dirs = xdg_data_dirs())
      : entries_(std::move(data_dirs)) {}

  std::optional<RunningApplication> frontmost_application() override;
  // The topmost window of that application is activated through the window manager (_NET_ACTIVE_WINDOW), or,
  // without one, raised and given the input focus. True when a window was asked.
  bool activate(const std::string& bundle_id) override;
  // The icon of the application's topmost window: the size nearest 32 pixels, scaled to 32 x 32.
  AppIcon icon(const RunningApplication& application) override;

 private:
  X11Connection* connection();
  std::optional<XWindow> topmost_window_of(X11Connection& x, const std::string& bundle_id);

  DesktopEntries entries_;
  std::mutex mutex_;
  std::optional<X11Connection> x_;
};

// A 32 x 32 PNG of the _NET_WM_ICON images (width, height, then ARGB pixels, repeated) nearest that size; none
// when the data hold no whole image.
std::optional<std::string> icon_png(const std::vector<long>& net_wm_icon);

}  // namespace voro::platform::linux_adapter
