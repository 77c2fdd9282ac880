#pragma once
// The pointer as the whole desktop sees it, read from any thread: where it is, in logical points of the global
// desktop space (top-left origin), and whether its primary button is held.

#include <optional>

namespace voro::platform {

struct PointerLocation {
  double x = 0;
  double y = 0;
  friend constexpr bool operator==(const PointerLocation&, const PointerLocation&) = default;
};

class Pointer {
 public:
  virtual ~Pointer() = default;
  // None when the desktop cannot be asked (its connection is gone).
  virtual std::optional<PointerLocation> location() = 0;
  // False as well when the desktop cannot be asked.
  virtual bool primary_button_down() = 0;
};

}  // namespace voro::platform
