#include "calls/call_commands.h"

#include <fmt/format.h>

#include "base/log.h"
#include "protocol/json/record.h"

namespace voro::calls {
namespace {

constexpr std::string_view kCallCommandsLogTarget = "voro_desktop_lib::call_detect";

}  // namespace

std::optional<CallPlatform> get_call_state(SharedCallState& calls) {
  std::lock_guard lock(calls.mutex);
  return calls.state.platform;
}

std::optional<CallStartedEvent> get_detected_call_snapshot(SharedCallState& calls) {
  std::lock_guard lock(calls.mutex);
  return started_event(calls.state);
}

bool force_call_end(EventSink& events, SharedCallState& calls, const Clock& clock) {
  std::optional<std::string> session_id;
  {
    std::lock_guard lock(calls.mutex);
    if (!calls.state.platform) return false;
    session_id = calls.state.detector_session_id;
    end_call(calls.state, clock.now());
  }
  log::info(kCallCommandsLogTarget, "call ended (manual)", {{"session_id", session_id.value_or("none")}});
  static_cast<void>(events.emit(kCallEndedEvent, call_ended_payload(session_id)));
  return true;
}

Result<CallStartedEvent, std::string> manual_call_start_inner(EventSink& events, SharedCallState& calls,
                                                              const Clock& clock) {
  CallStartedEvent event;
  {
    std::lock_guard lock(calls.mutex);
    if (auto running = started_event(calls.state)) {
      event = std::move(*running);
    } else {
      auto start = new_call_start(CallPlatform::Other, clock);
      start.manual = true;
      begin_call(calls.state, std::move(start));
      event = *started_event(calls.state);
    }
  }
  if (auto sent = events.emit(kCallStartedEvent, protocol::json::to_raw(event)); !sent) {
    return err(fmt::format("emit manual call start: {}", sent.error()));
  }
  return event;
}

Result<void, std::string> simulate_call_start(EventSink& events, SharedCallState& calls, const Clock& clock) {
  CallStartedEvent event;
  {
    std::lock_guard lock(calls.mutex);
    if (calls.state.platform) return err(std::string("a call is already active"));
    auto start = new_call_start(CallPlatform::Demo, clock);
    start.simulated = true;
    begin_call(calls.state, std::move(start));
    event = *started_event(calls.state);
  }
  log::info(kCallCommandsLogTarget, "demo call started");
  static_cast<void>(events.emit(kCallStartedEvent, protocol::json::to_raw(event)));
  return {};
}

Result<void, std::string> simulate_call_end(EventSink& events, SharedCallState& calls, const Clock& clock) {
  {
    std::lock_guard lock(calls.mutex);
    if (!calls.state.platform) return err(std::string("no active call"));
    end_call(calls.state, clock.now());
  }
  log::info(kCallCommandsLogTarget, "demo call ended");
  static_cast<void>(events.emit(kCallEndedEvent, call_ended_payload(std::nullopt)));
  return {};
}

}  // namespace voro::calls
