#include "live/meeting_placement.h"

#include <algorithm>
#include <cmath>

namespace voro::live {

MeetingFrame meeting_window_frame(const platform::MonitorInfo& monitor, webapp::LogicalSize declared,
                                  webapp::LogicalSize minimum) {
  const double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
  const auto pixels = [scale](std::uint32_t points) { return static_cast<std::int64_t>(std::lround(points * scale)); };
  const std::int64_t screen_width = monitor.size.width;
  const std::int64_t screen_height = monitor.size.height;
  const std::int64_t width = pixels(declared.width);
  std::int64_t height = pixels(declared.height);

  const std::int64_t left = (screen_width - width) / 2;
  const std::int64_t below_strip = pixels(webapp::kListeningStripSize.height + kStripClearance);
  const std::int64_t top = std::max((screen_height - height) / 2, below_strip);
  height = std::max(std::min(height, screen_height - top), pixels(minimum.height));

  return {.position = {static_cast<std::int32_t>(monitor.position.x + std::max<std::int64_t>(left, 0)),
                       static_cast<std::int32_t>(monitor.position.y + top)},
          .size = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}};
}

}  // namespace voro::live
