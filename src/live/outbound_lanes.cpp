#include "live/outbound_lanes.h"

#include "base/log.h"
#include "feature_flags/feature_flags.h"
#include "live/call_stream_controls.h"

namespace voro::live {
namespace {

constexpr std::string_view kOutboundLanesLogTarget = "voro_desktop_lib::call_stream";
constexpr std::string_view kSignalsFlag = "signals_v1";

struct ActivityChange {
  ipc::App* app = nullptr;
  AudioActivityEvent event;
};

// The lane's detector sees the frame while signals are on for the stream; a change comes back with the app.
std::optional<ActivityChange> observe_audio_activity(CallStreamState& state, const CallStreamTarget& target,
                                                     std::uint8_t lane, const audio::PcmBytes& pcm) {
  if (!services::is_enabled(kSignalsFlag)) return std::nullopt;
  std::lock_guard lock(state.mutex);
  if (!state.matches(target) || !state.signals_enabled) return std::nullopt;
  if (lane != kRepLane && lane != kCustomerLane) return std::nullopt;
  auto& detector = lane == kRepLane ? state.rep_activity : state.customer_activity;
  const auto changed = detector.observe_pcm_s16le(pcm);
  if (!changed || state.app == nullptr) return std::nullopt;
  return ActivityChange{state.app,
                        {target.call_id, target.stream_generation, lane == kRepLane ? "rep" : "customer", *changed,
                         unix_time_ms(state.clock)}};
}

void emit_audio_activity(ipc::App& app, const AudioActivityEvent& event) {
  if (auto sent = app.events->emit(kAudioActivityEvent, protocol::json::to_raw(event)); !sent) {
    log::warn(kOutboundLanesLogTarget, "failed to emit audio activity", {{"error", sent.error()}});
  }
}

}  // namespace

Result<std::optional<OutboundSender>, std::string> outbound_audio_sender(CallStreamState& state,
                                                                         const CallStreamTarget& target) {
  std::lock_guard lock(state.mutex);
  if (!state.matches(target) || !state.processing_enabled) return std::optional<OutboundSender>{};
  if (!state.outbound) return err(std::string("no active call stream"));
  return std::optional<OutboundSender>(*state.outbound);
}

Result<std::optional<PreparedAudio>, std::string> prepare_audio(CallStreamState& state, const CallStreamTarget& target,
                                                                audio::PcmBytes pcm, std::uint8_t lane,
                                                                bool feeds_echo_gate) {
  if (pcm.empty()) return std::optional<PreparedAudio>{};
  auto sender = outbound_audio_sender(state, target);
  if (!sender) return err(std::move(sender.error()));
  if (!*sender) return std::optional<PreparedAudio>{};
  {
    std::lock_guard lock(state.mutex);
    const bool live = state.matches(target) && state.processing_enabled;
    if (lane == kRepLane && live && state.echo_gate.classify_near_end(pcm, state.rep_sample_rate)) {
      pcm = audio::EchoGate::silence_like(pcm);
    } else if (lane == kCustomerLane && feeds_echo_gate && live) {
      state.echo_gate.observe_far_end(pcm);
    }
  }
  std::optional<std::string> control;
  if (auto change = observe_audio_activity(state, target, lane, pcm)) {
    emit_audio_activity(*change->app, change->event);
    control = audio_activity_control(change->event);
  }
  return std::optional<PreparedAudio>(PreparedAudio{std::move(**sender), std::move(control), {std::move(pcm), lane}});
}

Result<void, std::string> enqueue_capture_audio(CallStreamState& state, const CallStreamTarget& target,
                                                audio::PcmBytes pcm, std::uint8_t lane) {
  auto prepared = prepare_audio(state, target, std::move(pcm), lane, true);
  if (!prepared) return err(std::move(prepared.error()));
  if (!*prepared) return {};
  auto& [sender, control, frame] = **prepared;
  if (control && !sender.send_blocking(OutboundControl{std::move(*control)})) return err(std::string(kStreamClosed));
  if (!sender.send_blocking(std::move(frame))) return err(std::string(kStreamClosed));
  return {};
}

net::Task<Result<void, std::string>> enqueue_audio(CallStreamState& state, CallStreamTarget target,
                                                   audio::PcmBytes pcm, std::uint8_t lane) {
  auto prepared = prepare_audio(state, target, std::move(pcm), lane, false);
  if (!prepared) co_return err(std::move(prepared.error()));
  if (!*prepared) co_return Result<void, std::string>{};
  auto& [sender, control, frame] = **prepared;
  if (control) {
    StreamOutbound item = OutboundControl{std::move(*control)};
    const bool sent = co_await sender.send(std::move(item));
    if (!sent) co_return err(std::string(kStreamClosed));
  }
  StreamOutbound item = std::move(frame);
  const bool sent = co_await sender.send(std::move(item));
  if (!sent) co_return err(std::string(kStreamClosed));
  co_return Result<void, std::string>{};
}

net::Task<Result<void, std::string>> enqueue_control_for_target(CallStreamState& state, CallStreamTarget target,
                                                                std::string text) {
  std::optional<OutboundSender> sender;
  {
    std::lock_guard lock(state.mutex);
    if (!state.matches(target)) co_return err(std::string(kScopeChanged));
    if (!state.outbound) co_return err(std::string(kStreamClosed));
    sender.emplace(*state.outbound);
  }
  StreamOutbound item = OutboundControl{std::move(text)};
  const bool sent = co_await sender->send(std::move(item));
  if (!sent) co_return err(std::string(kStreamClosed));
  co_return Result<void, std::string>{};
}

}  // namespace voro::live
