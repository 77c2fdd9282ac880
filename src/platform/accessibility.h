#pragma once
// Whether the desktop lets this process read other applications' focused fields and send them keys.

namespace voro::platform {

class AccessibilityPort {
 public:
  virtual ~AccessibilityPort() = default;
  // Asked without prompting the user.
  virtual bool is_process_trusted() = 0;
};

}  // namespace voro::platform
