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

// Fetches the user's calendar for the next seven days given the local UTC offset in minutes.
using AsyncCalendarFetcher = std::function<net::Task<calls::CalendarFetch>(std::int32_t tz_offset_minutes)>;

// One task for the life of the runtime: a calendar fetch, the pre-arm pass over it, then the pause it answers,
// again. Nothing blocks a thread, so the task ends with the runtime at any point.
void start_prearm(net::Runtime& runtime, std::shared_ptr<calls::DetectorWake> wake, AsyncCalendarFetcher fetch);

// The calendar through the application-wide service client, within the home calendar's time limit.
AsyncCalendarFetcher gateway_calendar_fetcher(ipc::App& app, net::Runtime& runtime);

// The engine's start_wake_sources: `watcher` wakes detection for conferencing programs, and the pre-arm reads the
// calendar through the gateway. The watcher is kept for the life of the process.
EngineStarter start_wake_sources_with(std::shared_ptr<platform::AppActivityWatcher> watcher, net::Runtime& runtime);

}  // namespace voro::shell
