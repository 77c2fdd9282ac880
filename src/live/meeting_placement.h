#pragma once
// Where the meeting window opens: centred on its screen as declared, but never under the listening strip, which
// stays above every window at the top centre of the screen while the call runs and would hide the window's top.

#include "platform/desktop_shell.h"
#include "webapp/window_declarations.h"

namespace voro::live {

// Logical points kept free between the strip's bottom edge and the window.
inline constexpr std::uint32_t kStripClearance = 8;

struct MeetingFrame {
  platform::PhysicalPosition position;
  platform::PhysicalSize size;
  friend constexpr bool operator==(const MeetingFrame&, const MeetingFrame&) = default;
};

// The window's frame on `monitor` in physical pixels: centred; moved down below the strip when the centred top
// lies under it; then made shorter, down to `minimum`'s height, so that its bottom stays on the screen.
MeetingFrame meeting_window_frame(const platform::MonitorInfo& monitor, webapp::LogicalSize declared,
                                  webapp::LogicalSize minimum);

}  // namespace voro::live
