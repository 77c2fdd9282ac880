#include "platform/desktop/window_placement.h"

#include <algorithm>

#include "webapp/window_declarations.h"

namespace voro::platform::desktop {

Room window_room(Area screen, Area work_area, bool holds_band) {
  if (work_area.width <= 0 || work_area.height <= 0) work_area = screen;
  if (holds_band) return {work_area, work_area};
  const int bottom = work_area.y + work_area.height;
  const int top = std::min(std::max(work_area.y, screen.y + static_cast<int>(webapp::kNotchBandHeight)), bottom);
  return {work_area, {work_area.x, top, work_area.width, bottom - top}};
}

Extent fit_size(Extent asked, Extent frame, const Room& room) {
  return {std::max(std::min(asked.width, room.free.width - frame.width), 1),
          std::max(std::min(asked.height, room.free.height - frame.height), 1)};
}

Corner inside(Corner corner, Extent frame_size, const Room& room) {
  const Area& free = room.free;
  return {std::clamp(corner.x, free.x, std::max(free.x, free.x + free.width - frame_size.width)),
          std::clamp(corner.y, free.y, std::max(free.y, free.y + free.height - frame_size.height))};
}

Corner centred(Extent frame_size, const Room& room) {
  const Area& work = room.work_area;
  return inside({work.x + (work.width - frame_size.width) / 2, work.y + (work.height - frame_size.height) / 2},
                frame_size, room);
}

}  // namespace voro::platform::desktop
