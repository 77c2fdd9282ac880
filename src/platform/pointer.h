#pragma once
// The pointer as the whole desktop sees it, read from any thread: where it is, in logical points of the global
// desktop space (top-left origin), and whether its primary button is held. A watcher that polls it may instead
// sleep until it moves, so a pointer at rest costs the program nothing.

#include <chrono>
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
  // Blocks until the pointer is no longer at `from` (where the caller last read it), until `wake` is called, or
  // until `timeout` has passed; false at the timeout. A desktop that cannot report motion answers false at once,
  // so the caller keeps polling.
  virtual bool wait_for_motion(const PointerLocation& from, std::chrono::milliseconds timeout) = 0;
  // Ends the wait in progress from any thread, or the next one when none is.
  virtual void wake() = 0;
};

}  // namespace voro::platform
