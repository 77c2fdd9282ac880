#pragma once
// The pointer read from the X server on a connection of its own, so that any thread may ask without touching
// the toolkit's connection. Positions are the root window's pixels divided by the desktop's scale factor.

#include <mutex>

#include "platform/pointer.h"

struct _XDisplay;

namespace voro::platform::linux_adapter {

class X11Pointer final : public Pointer {
 public:
  // Opens the connection named by DISPLAY; without one every read answers none.
  explicit X11Pointer(double scale_factor = 1.0);
  ~X11Pointer() override;
  X11Pointer(const X11Pointer&) = delete;
  X11Pointer& operator=(const X11Pointer&) = delete;

  std::optional<PointerLocation> location() override;
  bool primary_button_down() override;

 private:
  struct Query {
    int root_x = 0;
    int root_y = 0;
    unsigned int mask = 0;
  };
  std::optional<Query> query();

  std::mutex mutex_;
  _XDisplay* display_ = nullptr;
  double scale_factor_ = 1.0;
};

}  // namespace voro::platform::linux_adapter
