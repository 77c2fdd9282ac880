#pragma once
// The geometry of the last screen picture taken for the service's "vision" field: the main display's origin and
// the captured image's full-resolution size. Registered empty with the gateway; every capture updates it.

#include <mutex>
#include <optional>

#include "platform/screen_capture.h"

namespace voro::ask {

class VisionCaptureHandle {
 public:
  void set(const platform::ScreenRect& bounds) {
    const std::scoped_lock lock(mutex_);
    bounds_ = bounds;
  }
  std::optional<platform::ScreenRect> bounds() const {
    const std::scoped_lock lock(mutex_);
    return bounds_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<platform::ScreenRect> bounds_;
};

}  // namespace voro::ask
