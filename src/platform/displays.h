#pragma once
// The displays of the desktop, read from any thread: the main one (where the notch lives) and every active one,
// each with its size in physical pixels and its rectangle in logical points of the global desktop space (origin at
// the top left of the layout, y growing downwards).

#include <cstdint>
#include <optional>
#include <vector>

namespace voro::platform {

struct DisplayRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend constexpr bool operator==(const DisplayRect&, const DisplayRect&) = default;
};

struct DisplayGeometry {
  // Wide enough for whatever the desktop reports; readers decide what is plausible.
  std::uint64_t pixels_wide = 0;
  std::uint64_t pixels_high = 0;
  DisplayRect bounds;  // logical points
  friend constexpr bool operator==(const DisplayGeometry&, const DisplayGeometry&) = default;
};

// The most displays a list holds; further ones are left out.
inline constexpr std::size_t kMaxDisplays = 32;

class Displays {
 public:
  virtual ~Displays() = default;
  // None when the desktop has no display it calls main (or cannot be asked).
  virtual std::optional<DisplayGeometry> main_display() = 0;
  // The active displays in the desktop's order, at most kMaxDisplays; none when the list cannot be read.
  virtual std::optional<std::vector<DisplayGeometry>> active_displays() = 0;
};

}  // namespace voro::platform
