#include "notch/native_window.h"

#include <algorithm>
#include <cmath>

namespace voro::notch {
namespace {

std::uint32_t round_points(double value) { return static_cast<std::uint32_t>(std::lround(value)); }

}  // namespace

std::optional<Size> camera_notch_from_areas(const platform::TopBarAreas& areas) {
  if (!(areas.left.width > 0) || !(areas.right.width > 0)) return std::nullopt;
  const double width = areas.right.x - (areas.left.x + areas.left.width);
  const double height = std::max(areas.left.height, areas.right.height);
  if (!(width >= 120 && width <= 360 && height >= 20 && height <= 64)) return std::nullopt;
  return Size{round_points(width), round_points(height)};
}

std::optional<Size> camera_notch_size(const platform::DesktopWindows& windows) {
  const auto areas = windows.top_bar_areas(kNotchWindowLabel);
  if (!areas) return std::nullopt;
  return camera_notch_from_areas(*areas);
}

Result<void, std::string> elevate_above_menu_bar(platform::DesktopWindows& windows) {
  return windows.set_level(kNotchWindowLabel, platform::WindowLevel::AboveMenuBar);
}

Result<void, std::string> set_detached_window_level(platform::DesktopWindows& windows) {
  return windows.set_level(kNotchWindowLabel, platform::WindowLevel::Floating);
}

Result<void, std::string> enable_notch_hover_events(platform::DesktopWindows& windows) {
  return windows.enable_pointer_motion(kNotchWindowLabel);
}

Result<void, std::string> animate_window_to_camera_notch(platform::DesktopWindows& windows, Size size) {
  auto monitor = notch_monitor(windows);
  if (!monitor) return err(std::move(monitor.error()));
  if (!*monitor) return err(std::string("notch screen missing"));
  if (auto sized = windows.set_logical_size(kNotchWindowLabel, size); !sized) return sized;
  return windows.set_position(kNotchWindowLabel, top_centre(**monitor, size.width));
}

Result<std::optional<platform::MonitorInfo>, std::string> notch_monitor(const platform::DesktopWindows& windows) {
  auto current = windows.current_monitor(kNotchWindowLabel);
  if (!current) return err(std::move(current.error()));
  if (*current) return current;
  auto primary = windows.primary_monitor();
  if (!primary) return std::optional<platform::MonitorInfo>{};
  return primary;
}

platform::PhysicalPosition top_centre(const platform::MonitorInfo& monitor, std::uint32_t width) {
  const double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
  const double monitor_width = monitor.size.width / scale;
  const double left = monitor.position.x / scale +
                      std::max((monitor_width - std::max<double>(width, 1)) * 0.5, 0.0);
  const double top = monitor.position.y / scale;
  return {static_cast<std::int32_t>(std::lround(left * scale)), static_cast<std::int32_t>(std::lround(top * scale))};
}

Result<void, std::string> position_notch_panel(platform::DesktopWindows& windows, std::uint32_t width) {
  auto monitor = notch_monitor(windows);
  if (!monitor) return err(std::move(monitor.error()));
  if (!*monitor) return {};
  return windows.set_position(kNotchWindowLabel, top_centre(**monitor, width));
}

}  // namespace voro::notch
