#pragma once
// An accessibility grant that tests switch by hand.

#include <atomic>

#include "platform/accessibility.h"

namespace voro::platform::fake {

class FakeAccessibility final : public AccessibilityPort {
 public:
  void set_trusted(bool trusted) { trusted_ = trusted; }
  bool is_process_trusted() override { return trusted_; }

 private:
  std::atomic<bool> trusted_{false};
};

}  // namespace voro::platform::fake
