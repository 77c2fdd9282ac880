#pragma once
// Input activity from the sound server's change notifications: a recording stream appearing, changing or
// going away is microphone activity; a new default input is a device change.

#include <memory>

#include "platform/input_activity.h"

namespace voro::platform::linux_adapter {

class PulseInputActivityMonitor final : public InputActivityMonitor {
 public:
  PulseInputActivityMonitor();
  ~PulseInputActivityMonitor() override;
  PulseInputActivityMonitor(const PulseInputActivityMonitor&) = delete;
  PulseInputActivityMonitor& operator=(const PulseInputActivityMonitor&) = delete;

  // Only the first call listens; the notifications come from the monitor's own thread.
  void start(std::function<void(InputActivity)> on_change) override;

  struct Listener;

 private:
  std::unique_ptr<Listener> listener_;
};

}  // namespace voro::platform::linux_adapter
