#include "live/call_stream_state.h"

#include <chrono>
#include <limits>

#include "base/log.h"

namespace voro::live {
namespace {

constexpr std::string_view kCallStreamStateLogTarget = "voro_desktop_lib::call_stream";

void log_stream_end(std::string_view message, const CallStreamState& state) {
  log::info(kCallStreamStateLogTarget, message, {{"suppressed_echo_frames", state.echo_gate.echo_count()}});
}

}  // namespace

bool CallStreamState::matches(const CallStreamTarget& target) const {
  return call_id == target.call_id && auth_generation == target.session_generation &&
         stream_generation == target.stream_generation;
}

ReleasedStream idle_reset(CallStreamState& state) {
  ReleasedStream released{std::move(state.stop_signal), std::move(state.outbound)};
  state.stop_signal.reset();
  state.outbound.reset();
  state.call_id.reset();
  state.app = nullptr;
  state.scope.reset();
  state.auth_generation.reset();
  state.stream_generation.reset();
  state.started_at_ms.reset();
  state.processing_enabled = false;
  state.signals_enabled = false;
  state.rep_transcription_ready = false;
  state.customer_transcription_ready = false;
  state.rep_sample_rate = kDefaultRepSampleRate;
  state.rep_voice_focus.reset();
  state.echo_gate.clear_far_end();
  state.rep_activity = {};
  state.customer_activity = {};
  return released;
}

std::int64_t unix_time_ms(const Clock& clock) {
  const auto since = clock.wall_now().time_since_epoch();
  if (since.count() < 0) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? std::numeric_limits<std::int64_t>::max() : ms;
}

Result<CallStreamTarget, std::string> call_stream_target(CallStreamState& state, const std::string& call_id,
                                                         std::uint64_t stream_generation) {
  std::lock_guard lock(state.mutex);
  if (state.call_id != call_id || state.stream_generation != stream_generation || !state.auth_generation) {
    return err(std::string(kScopeChanged));
  }
  return CallStreamTarget{call_id, *state.auth_generation, stream_generation};
}

bool call_stream_target_is_current(CallStreamState& state, const CallStreamTarget& target) {
  std::lock_guard lock(state.mutex);
  return state.matches(target);
}

bool stream_scope_is_current(client::CallStreamSessionSnapshot& snapshot, CallStreamState& state,
                             const CallStreamTarget& target) {
  auto renewed = client::renewed_call_stream_session_snapshot(snapshot, state.clock);
  if (!renewed) return false;
  snapshot = std::move(*renewed);
  return call_stream_target_is_current(state, target);
}

Result<client::CallStreamSessionSnapshot, std::string> authorized_call_stream_session(
    CallStreamState& state, const std::string& call_id, std::uint64_t stream_generation) {
  auto target = call_stream_target(state, call_id, stream_generation);
  if (!target) return err(std::move(target.error()));
  auto cached = client::cached_call_stream_session_snapshot(state.clock);
  if (!cached) return err(std::string("call stream session is not admitted"));
  {
    std::lock_guard lock(state.mutex);
    if (!state.matches(*target)) return err(std::string(kScopeChanged));
    const bool same_scope =
        state.scope && state.scope->team_id == cached->team_id && state.scope->agent_id == cached->agent_id;
    if (cached->generation != target->session_generation || !same_scope) {
      return err(std::string("call stream session changed"));
    }
  }
  if (!client::call_stream_session_snapshot_is_current(*cached)) return err(std::string("call stream session changed"));
  if (!call_stream_target_is_current(state, *target)) return err(std::string(kScopeChanged));
  return std::move(*cached);
}

LiveCallStreamStatus live_call_stream_status(CallStreamState& state) {
  std::lock_guard lock(state.mutex);
  return {state.call_id.has_value(), state.call_id, state.stream_generation, state.processing_enabled,
          state.signals_enabled};
}

Result<void, std::string> stop_recorded_stream(CallStreamState& state, const std::string& call_id,
                                               std::uint64_t stream_generation) {
  auto target = call_stream_target(state, call_id, stream_generation);
  if (!target) return err(std::move(target.error()));
  ReleasedStream released;
  {
    std::lock_guard lock(state.mutex);
    if (!state.matches(*target)) return err(std::string(kScopeChanged));
    log_stream_end("call stream stopped", state);
    released = idle_reset(state);
  }
  if (released.stop_signal) (void)released.stop_signal->try_send(StopRequest{});
  return {};
}

bool clear_finished_stream_state(CallStreamState& state, const CallStreamTarget& target) {
  ReleasedStream released;
  {
    std::lock_guard lock(state.mutex);
    if (!state.matches(target)) return false;
    released = idle_reset(state);
    log_stream_end("call stream finished", state);
    state.echo_gate.reset();
  }
  return true;
}

void stop_stream_for_account_boundary(CallStreamState& state) {
  ReleasedStream released;
  {
    std::lock_guard lock(state.mutex);
    if (state.call_id) log_stream_end("call stream stopped", state);
    released = idle_reset(state);
  }
  if (released.stop_signal) (void)released.stop_signal->try_send(StopRequest{});
}

Result<void, std::string> set_stream_processing_enabled(CallStreamState& state, const CallStreamTarget& target,
                                                        bool enabled) {
  std::lock_guard lock(state.mutex);
  if (!state.matches(target)) return err(std::string(kScopeChanged));
  state.processing_enabled = enabled;
  if (!enabled) {
    state.signals_enabled = false;
    state.rep_transcription_ready = false;
    state.customer_transcription_ready = false;
    state.echo_gate.clear_far_end();
  }
  state.rep_activity = {};
  state.customer_activity = {};
  return {};
}

Result<void, std::string> set_stream_signals_enabled(CallStreamState& state, const CallStreamTarget& target,
                                                     bool enabled) {
  std::lock_guard lock(state.mutex);
  if (!state.matches(target)) return err(std::string(kScopeChanged));
  state.signals_enabled = enabled && state.processing_enabled;
  state.rep_activity = {};
  state.customer_activity = {};
  return {};
}

void apply_rep_audio_config(CallStreamState& state, std::uint32_t sample_rate,
                            const std::optional<std::string>& voice_focus) {
  if (state.rep_sample_rate == sample_rate && state.rep_voice_focus == voice_focus) return;
  state.rep_sample_rate = sample_rate;
  state.rep_voice_focus = voice_focus;
  state.rep_transcription_ready = false;
}

}  // namespace voro::live
