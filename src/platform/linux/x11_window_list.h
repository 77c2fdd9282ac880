#pragma once
// The desktop's window list on X11, through the window identity every caller shares: the window manager's
// stacking list, topmost first (without a window manager, the root's viewable children), each window named as
// x11_window_identity.h names it. Each call opens a connection of its own, so any thread may call.

#include <filesystem>

#include "platform/foreground.h"
#include "platform/linux/proc_scan.h"

namespace voro::platform::linux_adapter {

class X11WindowList final : public WindowList {
 public:
  explicit X11WindowList(std::filesystem::path proc_root = kProcRoot) : proc_root_(std::move(proc_root)) {}

  // Windows without a process id are left out. Layer 0: a viewable window of the normal type (or none given);
  // every other window has layer 1. Empty without a display.
  std::vector<WindowEntry> window_list() override;
  // The active window's application, and its first layer-0 window in the list. None without a display or when
  // nothing is in front.
  std::optional<FrontmostWindow> frontmost_window() override;

 private:
  std::filesystem::path proc_root_;
};

}  // namespace voro::platform::linux_adapter
