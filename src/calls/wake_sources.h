#pragma once
// What wakes the detector early: microphone activity, a new default input device, and a conferencing
// application being launched or brought to the front.

#include <memory>
#include <string_view>

#include "calls/detector_wake.h"
#include "platform/app_activity.h"
#include "platform/input_activity.h"

namespace voro::calls {

// Connects the monitor's notifications to the wake ("mic activity", "input device changed"). Only the first
// call in the process listens; later calls do nothing.
void start_input_listener(std::shared_ptr<DetectorWake> wake, platform::InputActivityMonitor& monitor);

// The handler of application launch and activation notices: wakes the detector with `reason` when the
// application is a conferencing one.
void wake_for_application(DetectorWake& wake, std::string_view bundle_id, std::string_view reason);

inline constexpr std::string_view kAppLaunchedReason = "conferencing app launched";
inline constexpr std::string_view kAppActivatedReason = "conferencing app activated";

// Starts the watcher with wake_for_application as its handler (launches and activations with their reasons) and
// logs whether it could listen; a desktop that cannot be watched leaves detection on its own cadence.
void start_app_launch_observer(std::shared_ptr<DetectorWake> wake, platform::AppActivityWatcher& watcher);

}  // namespace voro::calls
