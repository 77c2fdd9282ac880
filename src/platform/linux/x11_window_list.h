#pragma once
// The desktop's window list on X11, through the window identity every caller shares: the window manager's
// stacking list, topmost first (without a window manager, the root's viewable children), each window named as
// x11_window_identity.h names it. Any thread may call; calls take turns on one connection, opened by the first and
// kept: the call detector and the screen-context engine ask every second or faster, and opening a connection costs
// the server a dozen round trips, each a wake-up of the asking thread.
//
// The frontmost window is kept between calls and looked up again only when something it was built from may have
// changed: the connection listens to the root (the active window, the stacking list, top-level windows coming,
// going, moving, the input focus) and to every window the last lookup read (their facts and the input focus
// leaving them), and any of those events starts the next lookup afresh. A call with nothing changed asks the
// server nothing, with or without a window manager: a thread that polls it wakes for its own timer only.

#include <cstdint>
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

  // The requests made of the X server so far (each a round trip, but those that only choose the events to hear):
  // what the tests and the benchmark hold a lookup to.
  std::uint64_t requests_made();

 private:
  // What the last lookup answered.
  struct Front {
    std::optional<FrontmostWindow> answer;
    // False when the input focus it was found from moved during the lookup: the next call looks up again.
    bool settled = true;
  };

  // The kept connection, opened when there is none yet, listening to the root; none without a display. Call with
  // mutex_ held, as every member below.
  X11Connection* connection();
  // Reads the events that have arrived, without waiting for more, and forgets the kept lookup if there were any.
  void take_events(X11Connection& x);
  Front look_up(X11Connection& x);
  // The answer for `front`; every window it reads is added to `heard`, listened to before it is read.
  std::optional<FrontmostWindow> describe(X11Connection& x, XWindow front, std::vector<XWindow>& heard);
  // Stops listening to the windows listened to before and not in `heard`.
  void hear_only(X11Connection& x, std::vector<XWindow> heard);

  std::filesystem::path proc_root_;
  DesktopEntries entries_;
  std::mutex mutex_;
  std::optional<X11Connection> connection_;
  std::optional<Front> front_;
  std::vector<XWindow> heard_;
};

}  // namespace voro::platform::linux_adapter
