#pragma once
// An X11 session has no per-application accessibility grant: every client may read the focused field through
// AT-SPI and send keys through XTest, so the process always counts as trusted.

#include "platform/accessibility.h"

namespace voro::platform::linux_adapter {

class X11AccessibilityTrust final : public AccessibilityPort {
 public:
  bool is_process_trusted() override { return true; }
};

}  // namespace voro::platform::linux_adapter
