#pragma once
// A pointer moved and pressed by the test; readable from any thread.

#include <mutex>
#include <optional>

#include "platform/pointer.h"

namespace voro::platform::fake {

class FakePointer final : public Pointer {
 public:
  void move_to(double x, double y) {
    std::lock_guard lock(mutex_);
    location_ = PointerLocation{x, y};
  }
  // The desktop no longer answers: no location.
  void lose() {
    std::lock_guard lock(mutex_);
    location_.reset();
  }
  void press(bool down) {
    std::lock_guard lock(mutex_);
    down_ = down;
  }

  std::optional<PointerLocation> location() override {
    std::lock_guard lock(mutex_);
    return location_;
  }
  bool primary_button_down() override {
    std::lock_guard lock(mutex_);
    return down_;
  }

 private:
  std::mutex mutex_;
  std::optional<PointerLocation> location_ = PointerLocation{};
  bool down_ = false;
};

}  // namespace voro::platform::fake
