#pragma once
// Notifications that the microphone's use may have changed, so call detection can look sooner than its
// slow cadence would.

#include <functional>

namespace voro::platform {

enum class InputActivity {
  MicActivity,           // a program started or stopped recording
  DefaultDeviceChanged,  // the default input device is another one now
};

class InputActivityMonitor {
 public:
  virtual ~InputActivityMonitor() = default;
  // Begins delivering notifications to `on_change` (from a thread of the monitor's own) for the life of the
  // monitor. A monitor that cannot listen logs why and stays silent.
  virtual void start(std::function<void(InputActivity)> on_change) = 0;
};

}  // namespace voro::platform
