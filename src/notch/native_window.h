#pragma once
// The notch window's own services beyond showing and sizing: the camera-notch size, the two stacking levels,
// pointer motion without focus, the move into the notch and the placement at the top centre of its monitor.
// Main thread only, like every window call.

#include <optional>
#include <string>

#include "base/result.h"
#include "notch/notch_tier.h"
#include "notch/notch_environment.h"
#include "platform/desktop_shell.h"

namespace voro::notch {

// The camera housing between the top-bar strips, when it is plausible (120 to 360 by 20 to 64 points), rounded.
std::optional<Size> camera_notch_from_areas(const platform::TopBarAreas& areas);
std::optional<Size> camera_notch_size(const platform::DesktopWindows& windows);

// The attached notch: above the desktop's top panel.
Result<void, std::string> elevate_above_menu_bar(platform::DesktopWindows& windows);
// The floating window: above ordinary windows.
Result<void, std::string> set_detached_window_level(platform::DesktopWindows& windows);
Result<void, std::string> enable_notch_hover_events(platform::DesktopWindows& windows);
// Puts the window at the top centre of its screen at this size. There is no animated frame change on this desktop,
// so it is placed directly.
Result<void, std::string> animate_window_to_camera_notch(platform::DesktopWindows& windows, Size size);

// The monitor the window is on, else the primary one; none when there is neither. A failure to read the current
// monitor is the error.
Result<std::optional<platform::MonitorInfo>, std::string> notch_monitor(const platform::DesktopWindows& windows);
// Places a window `width` points wide with its top at the top of its monitor, centred (left edge when wider).
Result<void, std::string> position_notch_panel(platform::DesktopWindows& windows, std::uint32_t width);
// The top-centre position of a window `width` points wide on `monitor`, in physical pixels.
platform::PhysicalPosition top_centre(const platform::MonitorInfo& monitor, std::uint32_t width);

}  // namespace voro::notch
