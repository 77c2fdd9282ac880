#include "platform/linux/gdk_displays.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace voro::platform::linux_adapter {
namespace {

DisplayGeometry display_of(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const auto scale = static_cast<std::uint64_t>(std::max(gdk_monitor_get_scale_factor(monitor), 1));
  // GDK's geometry is in logical points; the pixels are those points times the monitor's scale.
  return DisplayGeometry{
      .pixels_wide = static_cast<std::uint64_t>(std::max(area.width, 0)) * scale,
      .pixels_high = static_cast<std::uint64_t>(std::max(area.height, 0)) * scale,
      .bounds = {static_cast<double>(area.x), static_cast<double>(area.y), static_cast<double>(area.width),
                 static_cast<double>(area.height)},
  };
}

}  // namespace

GdkDisplays::GdkDisplays() {
  screen_ = gdk_screen_get_default();
  if (screen_ != nullptr) {
    handler_ = g_signal_connect(screen_, "monitors-changed", G_CALLBACK(on_monitors_changed), this);
  }
  refresh();
}

GdkDisplays::~GdkDisplays() {
  if (screen_ != nullptr && handler_ != 0) g_signal_handler_disconnect(screen_, handler_);
}

void GdkDisplays::on_monitors_changed(GdkScreen*, void* self) {
  auto& displays = *static_cast<GdkDisplays*>(self);
  displays.refresh();
  if (displays.listener_) displays.listener_();
}

void GdkDisplays::on_change(std::function<void()> listener) { listener_ = std::move(listener); }

void GdkDisplays::refresh() {
  std::vector<DisplayGeometry> displays;
  std::optional<std::size_t> main;
  double scale = 1.0;
  if (GdkDisplay* display = gdk_display_get_default()) {
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int count = std::min(gdk_display_get_n_monitors(display), static_cast<int>(kMaxDisplays));
    GdkMonitor* chosen = nullptr;  // the main display's monitor
    for (int i = 0; i < count; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      if (monitor == nullptr) continue;
      if (monitor == primary || chosen == nullptr) chosen = monitor;
      if (monitor == primary) main = displays.size();
      displays.push_back(display_of(monitor));
    }
    if (!main && !displays.empty()) main = 0;
    if (chosen != nullptr) scale = std::max(gdk_monitor_get_scale_factor(chosen), 1);
  }
  std::lock_guard lock(mutex_);
  displays_ = std::move(displays);
  main_ = main;
  scale_ = scale;
}

std::optional<DisplayGeometry> GdkDisplays::main_display() {
  std::lock_guard lock(mutex_);
  if (!main_) return std::nullopt;
  return displays_[*main_];
}

double GdkDisplays::scale_factor() {
  std::lock_guard lock(mutex_);
  return scale_;
}

std::optional<std::vector<DisplayGeometry>> GdkDisplays::active_displays() {
  std::lock_guard lock(mutex_);
  return displays_;
}

}  // namespace voro::platform::linux_adapter
