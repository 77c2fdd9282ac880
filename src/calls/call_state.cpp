#include "calls/call_state.h"

#include <utility>

#include "base/random.h"

namespace voro::calls {

void begin_call(CallState& state, CallStart start) {
  state = CallState{};
  state.platform = start.platform;
  state.detector_session_id = std::move(start.detector_session_id);
  state.started_at_ms = start.started_at_ms;
  state.meeting_url = std::move(start.meeting_url);
  state.window_title = std::move(start.window_title);
  state.manual = start.manual;
  state.simulated = start.simulated;
}

void end_call(CallState& state, std::chrono::steady_clock::time_point now) {
  auto ended_platform = state.platform;
  auto ended_url = std::move(state.meeting_url);
  state = CallState{};
  state.suppress_platform = ended_platform;
  state.suppress_url = std::move(ended_url);
  state.suppress_until = now + kSuppressionHold;
}

std::optional<CallStartedEvent> started_event(const CallState& state) {
  if (!state.platform || !state.detector_session_id || !state.started_at_ms) return std::nullopt;
  return CallStartedEvent{*state.platform, state.meeting_url,   state.window_title,
                          *state.detector_session_id, *state.started_at_ms, state.manual};
}

CallStart new_call_start(CallPlatform platform, const Clock& clock) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      clock.wall_now().time_since_epoch());
  CallStart start;
  start.platform = platform;
  start.detector_session_id = new_uuid_v4();
  start.started_at_ms = since_epoch.count() < 0 ? 0 : static_cast<std::int64_t>(since_epoch.count());
  return start;
}

void set_mic_owner(MicOwnerFlag& flag, std::string_view owner) {
  auto value = MicOwner::None;
  if (owner == "call") value = MicOwner::Call;
  else if (owner == "assistant") value = MicOwner::Assistant;
  flag.value.store(static_cast<std::uint8_t>(value), std::memory_order_relaxed);
}

}  // namespace voro::calls
