#pragma once
// The call commands of the web interface, as plain functions over the call state. Each holds the state's lock
// only for its own change and emits after leaving it.

#include <optional>
#include <string>

#include "base/clock.h"
#include "base/result.h"
#include "calls/call_events.h"
#include "calls/call_state.h"
#include "calls/event_sink.h"

namespace voro::calls {

// `get_call_state`: the running call's platform (answered as its wire name), or none (null).
std::optional<CallPlatform> get_call_state(SharedCallState& calls);

// `get_detected_call_snapshot`: the running call as its start event, or none (null).
std::optional<CallStartedEvent> get_detected_call_snapshot(SharedCallState& calls);

// `force_call_end`: ends whatever call runs and announces it; false when none ran.
bool force_call_end(EventSink& events, SharedCallState& calls, const Clock& clock = system_clock());

// `start_manual_call` and the shortcut and tray that start a call by hand: re-announces a running call, or
// starts and announces a manual one. Fails with "emit manual call start: {}" when the announcement fails; the
// call stays started.
Result<CallStartedEvent, std::string> manual_call_start_inner(EventSink& events, SharedCallState& calls,
                                                              const Clock& clock = system_clock());

// `simulate_call_start`: starts a demo call; "a call is already active" while any call runs.
Result<void, std::string> simulate_call_start(EventSink& events, SharedCallState& calls,
                                              const Clock& clock = system_clock());

// `simulate_call_end`: ends whatever call runs, announcing no session id; "no active call" without one.
Result<void, std::string> simulate_call_end(EventSink& events, SharedCallState& calls,
                                            const Clock& clock = system_clock());

}  // namespace voro::calls
