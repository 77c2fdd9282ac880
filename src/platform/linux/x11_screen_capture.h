#pragma once
// Screen pictures on X11: each call on a connection of its own (captures run on worker threads), every X error a
// failed call. The primary output comes from XRandR: the output marked primary, else the first active one (Xvfb
// marks none), else the whole root window. The pointer is drawn in through XFixes when asked for.

#include "platform/screen_capture.h"

namespace voro::platform::linux_adapter {

class X11ScreenCapture final : public ScreenCapture {
 public:
  bool available() override;
  Result<ScreenRect, std::string> primary_output() override;
  Result<ScreenRect, std::string> window_rect(std::int64_t window_number) override;
  Result<RgbImage, std::string> grab(const ScreenRect& rect, PointerInCapture pointer) override;
};

// Whether the screen can be captured: granted exactly when a connection to the X display opens. The one answer
// for screen-context capture, ask and the permission status alike.
bool screen_capture_granted();

}  // namespace voro::platform::linux_adapter
