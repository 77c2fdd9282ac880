#pragma once
// Dragging the notch out of the top of the screen into a floating window, moving that window and snapping it
// back. The page starts a session when the button goes down on the drag area; a watcher thread follows the
// button and the pull while the desktop moves the window, and the main thread decides on release. Every session
// ends with exactly one `voro://notch-drag` whose `active` is false, from whoever ends it.

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "ipc/app_handle.h"
#include "platform/desktop_shell.h"
#include "platform/pointer.h"
#include "protocol/json/record.h"

namespace voro::notch {

enum class NotchDragOutcome : std::uint8_t { kNoop, kDetached, kMoved, kReattached, kFailed };
const protocol::json::EnumDesc& describe(protocol::json::Tag<NotchDragOutcome>);

struct NotchDragEvent {
  bool active = false;
  std::optional<NotchDragOutcome> outcome;  // null while the session runs
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<NotchDragEvent>);

struct DragSession {
  std::uint64_t generation = 0;
  bool was_detached = false;
  platform::PointerLocation start_pointer;
  platform::PhysicalPosition start_window;
};

// `notch_begin_detach_drag`: starts a session unless one runs (then it succeeds without a second one).
Result<void, std::string> notch_begin_detach_drag(ipc::App& app);

// The watcher's loop, on its own thread: answers whether the session is still this one once the button came up
// (or never went down within 160 ms), and whether the pointer was pulled down out of the notch.
struct DragWatch {
  bool current = false;
  bool pulled = false;
};
DragWatch watch_drag(ipc::App& app, const DragSession& session);

// The decision on release, on the main thread; a stale generation does nothing.
void finish_notch_drag_session(ipc::App& app, const DragSession& session, bool pulled);
// Ends the session with `outcome` if `generation` is still the current one.
void cancel_notch_drag_session(ipc::App& app, std::uint64_t generation, NotchDragOutcome outcome);

// The window's top is near its monitor's top and its centre near the monitor's centre.
Result<bool, std::string> notch_is_in_reattach_zone(const platform::DesktopWindows& windows);
// Puts the floating window back into the notch as the idle pill.
Result<void, std::string> reattach_notch(ipc::App& app);
// `notch_reattach`: reattaches only a detached notch.
Result<void, std::string> notch_reattach(ipc::App& app);

}  // namespace voro::notch
