#pragma once
// The desktop's window list on X11, through the window identity every caller shares: the window manager's
// stacking list, topmost first (without a window manager, the root's viewable children), each window named as
// x11_window_identity.h names it. Any thread may call; calls take turns on one connection, opened by the first and
// kept: the call detector and the screen-context engine ask every second or faster, and opening a connection costs
// the server a dozen round trips, each a wake-up of the asking thread.

#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/foreground.h"
#include "platform/linux/desktop_entries.h"
#include "platform/linux/proc_scan.h"
#include "platform/linux/x11_connection.h"

namespace voro::platform::linux_adapter {

class X11WindowList final : public WindowList {
 public:
  explicit X11WindowList(std::filesystem::path proc_root = kProcRoot,
                         std::vector<std::filesystem::path> data_dirs = xdg_data_dirs())
      : proc_root_(std::move(proc_root)), entries_(std::move(data_dirs)) {}

  // Windows without a process id are left out. Layer 0: a viewable window of the normal type (or none given);
  // every other window has layer 1. Empty without a display.
  std::vector<WindowEntry> window_list() override;
  // The active window's application, described by its desktop entry, and its first layer-0 window in the list. None
  // without a display or when nothing is in front.
  std::optional<FrontmostWindow> frontmost_window() override;

 private:
  // The kept connection, opened when there is none yet; none without a display. Call with mutex_ held.
  X11Connection* connection();

  std::filesystem::path proc_root_;
  DesktopEntries entries_;
  std::mutex mutex_;
  std::optional<X11Connection> connection_;
};

}  // namespace voro::platform::linux_adapter
