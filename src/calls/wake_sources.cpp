#include "calls/wake_sources.h"

#include <atomic>

#include "calls/bundle_rules.h"

namespace voro::calls {

void start_input_listener(std::shared_ptr<DetectorWake> wake, platform::InputActivityMonitor& monitor) {
  static std::atomic<bool> listening{false};
  if (listening.exchange(true)) return;
  monitor.start([wake = std::move(wake)](platform::InputActivity activity) {
    wake->wake_hot(activity == platform::InputActivity::MicActivity ? "mic activity" : "input device changed");
  });
}

void wake_for_application(DetectorWake& wake, std::string_view bundle_id, std::string_view reason) {
  if (platform_for_conferencing_bundle(bundle_id)) wake.wake_hot(reason);
}

}  // namespace voro::calls
