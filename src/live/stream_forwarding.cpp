#include "live/stream_forwarding.h"

#include <variant>

#include "base/log.h"
#include "base/text.h"
#include "feature_flags/feature_flags.h"
#include "live/speaker_timeline.h"

namespace voro::live {
namespace {

namespace wire = protocol::live;

constexpr std::string_view kStreamForwardingLogTarget = "voro_desktop_lib::call_stream";

void emit_or_log(ipc::App& app, std::string_view event, const platform::WebJson& payload,
                 std::string_view failure) {
  if (auto sent = app.events->emit(event, payload); !sent)
    log::warn(kStreamForwardingLogTarget, failure, {{"error", sent.error()}});
}

struct Forwarder {
  ipc::App& app;
  const CallStreamScope& scope;
  const CallStreamTarget& target;
  CallStreamState& state;

  void operator()(const wire::CaptureIntegrityAck&) const {}  // settled by the connection task

  void operator()(const wire::TranscriptMessage& segment) const {
    if (trim(segment.text).empty()) return;
    if (!inbound_delivery_allowed(state, target, false)) return;
    std::optional<std::string> name;
    if (segment.speaker != "rep") {
      name = speaker_name_at(app.states.get<SpeakerTimeline>().get(), segment.started_at_ms);
    }
    const auto event = transcript_segment_event(target.call_id, target.stream_generation, segment, std::move(name));
    emit_or_log(app, kTranscriptSegmentEvent, protocol::json::to_raw(event), "failed to emit transcript segment");
  }

  void operator()(const wire::LiveNoteBatchMessage& message) const {
    if (!inbound_delivery_allowed(state, target, false)) return;
    emit_or_log(app, kLiveNoteBatchEvent, live_note_batch_event(target.call_id, target.stream_generation, message.batch),
                "failed to emit live note batch");
  }

  void operator()(const wire::LiveNoteStatusMessage& message) const {
    const LiveNoteStatusEvent event{target.call_id, target.stream_generation, message.status, message.updated_at};
    emit_or_log(app, kLiveNoteStatusEvent, protocol::json::to_raw(event), "failed to emit live note status");
  }

  void operator()(const wire::SignalMessage& message) const {
    if (!services::is_enabled("signals_v1")) return;
    if (auto mismatch = signal_scope_mismatch(message.signal.scope, scope)) {
      log::warn(kStreamForwardingLogTarget, "dropping Signal outside the authenticated call scope",
                {{"scope_mismatch", *mismatch}});
      return;
    }
    (void)dispatch_signal_if_allowed(app, state, target, message.signal);
  }

  void operator()(const wire::AudioStatusMessage& status) const {
    {
      std::lock_guard lock(state.mutex);
      if (state.matches(target)) {
        const auto ready =
            readiness_after(status, state.rep_sample_rate, state.rep_voice_focus,
                            {state.rep_transcription_ready, state.customer_transcription_ready});
        state.rep_transcription_ready = ready.rep;
        state.customer_transcription_ready = ready.customer;
      }
    }
    const auto event = call_audio_status_event(target.call_id, target.stream_generation, status);
    emit_or_log(app, kCallAudioStatusEvent, protocol::json::to_raw(event), "failed to emit call audio status");
  }
};

}  // namespace

void forward_stream_message(ipc::App& app, const CallStreamScope& scope, const CallStreamTarget& target,
                            CallStreamState& state, std::string_view text) {
  auto message = protocol::json::parse<wire::CallStreamServerMessage>(text);
  if (!message) {
    log::debug(kStreamForwardingLogTarget, "dropping unrecognized call stream message",
               {{"payload_bytes", text.size()}, {"message_kind", dropped_message_kind(text)}});
    return;
  }
  std::visit(Forwarder{app, scope, target, state}, static_cast<const wire::CallStreamServerMessage::variant&>(*message));
}

bool inbound_delivery_allowed(CallStreamState& state, const CallStreamTarget& target, bool for_signal) {
  std::lock_guard lock(state.mutex);
  return state.matches(target) && state.processing_enabled && (!for_signal || state.signals_enabled);
}

bool dispatch_signal_if_allowed(ipc::App& app, CallStreamState& state, const CallStreamTarget& target,
                                const protocol::live::LiveSignal& signal) {
  if (!inbound_delivery_allowed(state, target, true)) return false;
  emit_or_log(app, kSignalEvent, signal_event(signal, target.stream_generation), "failed to emit Signal");
  return true;
}

}  // namespace voro::live
