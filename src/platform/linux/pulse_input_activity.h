#pragma once
// Input activity from the sound server's change notifications: a recording stream appearing, changing or
// going away is microphone activity; a new default input is a device change. A server that is not there, or goes
// away, is tried again after the watch's delays (at once after a connection that was up), so the listener comes back
// with the server.

#include <memory>

#include "platform/input_activity.h"
#include "platform/linux/sound_server_watch.h"

namespace voro::platform::linux_adapter {

class PulseInputActivityMonitor final : public InputActivityMonitor {
 public:
  explicit PulseInputActivityMonitor(RetryDelays retry = {});
  ~PulseInputActivityMonitor() override;
  PulseInputActivityMonitor(const PulseInputActivityMonitor&) = delete;
  PulseInputActivityMonitor& operator=(const PulseInputActivityMonitor&) = delete;

  // Only the first call listens; the notifications come from the monitor's own thread.
  void start(std::function<void(InputActivity)> on_change) override;

  struct Listener;

 private:
  RetryDelays retry_;
  std::unique_ptr<Listener> listener_;
};

}  // namespace voro::platform::linux_adapter
