#pragma once
// The wake sources the engine starts once call detection runs: the desktop's application launches and
// activations, and the calendar pre-arm, which keeps detection fast around the user's meetings.

#include <memory>

#include "calls/call_prearm.h"
#include "calls/detector_wake.h"
#include "ipc/app_handle.h"
#include "net/runtime.h"
#include "platform/app_activity.h"
#include "shell/surface_gate.h"

namespace voro::shell {

// One task for the life of the runtime: a pre-arm pass on the blocking pool, then the pause it answers, again.
void start_prearm(net::Runtime& runtime, std::shared_ptr<calls::DetectorWake> wake, calls::CalendarFetcher fetch);

// The user's calendar for the next seven days through the application-wide service client, within the home
// calendar's time limit. Runs on a thread that is not one of the runtime's.
calls::CalendarFetcher gateway_calendar_fetcher(ipc::App& app, net::Runtime& runtime);

// The engine's start_wake_sources: `watcher` wakes detection for conferencing programs, and the pre-arm reads the
// calendar through the gateway. The watcher is kept for the life of the process.
EngineStarter start_wake_sources_with(std::shared_ptr<platform::AppActivityWatcher> watcher, net::Runtime& runtime);

}  // namespace voro::shell
