#pragma once
// An input-activity monitor whose notifications a test sends by hand.

#include "platform/input_activity.h"

namespace voro::platform::fake {

class FakeInputActivityMonitor final : public InputActivityMonitor {
 public:
  int starts = 0;

  void start(std::function<void(InputActivity)> on_change) override {
    ++starts;
    on_change_ = std::move(on_change);
  }
  void notify(InputActivity activity) const {
    if (on_change_) on_change_(activity);
  }

 private:
  std::function<void(InputActivity)> on_change_;
};

}  // namespace voro::platform::fake
