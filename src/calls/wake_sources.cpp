#include "calls/wake_sources.h"

#include <atomic>

#include "base/log.h"
#include "calls/bundle_rules.h"

namespace voro::calls {
namespace {

constexpr std::string_view kWakeSourcesLogTarget = "voro_desktop_lib::app_events";

}  // namespace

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

void start_app_launch_observer(std::shared_ptr<DetectorWake> wake, platform::AppActivityWatcher& watcher) {
  auto started = watcher.start([wake = std::move(wake)](const platform::AppNotice& notice) {
    wake_for_application(*wake, notice.bundle_id,
                         notice.kind == platform::AppNotice::Kind::Launched ? kAppLaunchedReason : kAppActivatedReason);
  });
  if (!started) {
    log::warn(kWakeSourcesLogTarget, "app launch listener registration failed", {{"error", started.error()}});
    return;
  }
  log::info(kWakeSourcesLogTarget, "app launch listener registered");
}

}  // namespace voro::calls
