#include "live/call_stream_commands.h"

#include <chrono>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "audio/call_stream_handle.h"
#include "audio/microphone_control.h"
#include "audio/system_audio_control.h"
#include "base/base64.h"
#include "base/log.h"
#include "base/random.h"
#include "base/text.h"
#include "feature_flags/feature_flags.h"
#include "live/call_stream_controls.h"
#include "live/call_stream_task.h"
#include "live/outbound_lanes.h"
#include "live/speaker_timeline.h"
#include "services/app_prefs.h"
#include "session/session_hooks.h"
#include "session/session_renewal.h"

namespace voro::live {
namespace {

using namespace std::chrono_literals;
using ipc::app_handle;
using ipc::arg;
using ipc::optional_arg;
using ipc::state;
using Done = Result<void, std::string>;

constexpr std::string_view kCallStreamCommandsLogTarget = "voro_desktop_lib::call_stream";
constexpr auto kTranscriptionWait = 25s;
constexpr auto kTranscriptionPoll = 25ms;
constexpr auto kAcknowledgementWait = 8s;
// The web interface sends a tenth of a second at a time; a chunk this large is not audio of a live call.
constexpr std::size_t kMaxAudioChunkBytes = 1 << 20;

// The captures' view of the stream: their frames enter the lanes, their health events reach the web interface
// through the stream's application.
class CaptureLink final : public audio::CallStreamHandle, audio::LaneFrameSink, audio::AudioEventSink {
 public:
  explicit CaptureLink(std::shared_ptr<CallStreamState> state) : state_(std::move(state)) {}

  Result<CallStreamTarget, std::string> call_stream_target(const std::string& call_id,
                                                           std::uint64_t stream_generation) override {
    return live::call_stream_target(*state_, call_id, stream_generation);
  }
  audio::LaneFrameSink& frames() override { return *this; }
  audio::AudioEventSink& events() override { return *this; }

  Result<void, std::string> enqueue_frame(audio::Lane lane, const CallStreamTarget& target,
                                          audio::PcmBytes frame) override {
    return enqueue_capture_audio(*state_, target, std::move(frame),
                                 lane == audio::Lane::Rep ? kRepLane : kCustomerLane);
  }

  Result<void, std::string> emit_capture_health(const audio::CaptureHealthEvent& event) override {
    ipc::App* app = nullptr;
    {
      std::lock_guard lock(state_->mutex);
      app = state_->app;
    }
    if (app == nullptr) return {};  // the stream has ended: its captures' news has no reader
    return app->events->emit(kCallAudioStatusEvent, audio::capture_health_payload(event));
  }

 private:
  std::shared_ptr<CallStreamState> state_;
};

// Signals need the user's preference and the feature flag, asked in that order.
bool signals_gate(ipc::App& app) {
  const auto prefs = app.states.get<services::AppPrefsHandle>();
  return prefs && prefs->signals_enabled() && services::is_enabled("signals_v1");
}

void stop_captures_of(ipc::App& app, const std::string& call_id, std::uint64_t stream_generation) {
  stop_capture_for_finished_stream(app, CallStreamTarget{call_id, 0, stream_generation});
}

net::Task<Result<LiveCallStreamStatus, std::string>> start_stream(ipc::App& app, net::Runtime& runtime,
                                                                  std::string call_id) {
  auto fresh = co_await client::ensure_fresh_session(runtime);
  if (!fresh) co_return err(std::move(fresh.error()));
  auto snapshot = client::cached_call_stream_session_snapshot();
  if (!snapshot) co_return err(std::string("session is missing active team or agent scope"));
  const auto call_uuid = parse_uuid(call_id);
  if (!call_uuid) co_return err(std::string("invalid call id"));
  const bool signals = signals_gate(app);
  const auto shared = app.states.get<CallStreamState>();
  if (!shared) co_return err(std::string("call stream state is not managed"));
  CallStreamState& stream = *shared;

  auto [stop_sender, stop_receiver] = net::make_oneshot<StopRequest>();
  auto [outbound_sender, outbound_receiver] = net::make_bounded_channel<StreamOutbound>(kOutboundCapacity);
  CallStreamTarget target;
  {
    std::lock_guard lock(stream.mutex);
    if (!client::call_stream_session_snapshot_is_current(*snapshot)) {
      co_return err(std::string("session changed during call stream start"));
    }
    if (stream.call_id) co_return err(std::string("a call stream is already active"));
    if (stream.generation_counter == std::numeric_limits<std::uint64_t>::max()) {
      co_return err(std::string("call stream generation exhausted; restart Voro"));
    }
    const std::uint64_t generation = ++stream.generation_counter;
    target = CallStreamTarget{call_id, snapshot->generation, generation};
    stream.call_id = call_id;
    stream.auth_generation = snapshot->generation;
    stream.stream_generation = generation;
    stream.started_at_ms = unix_time_ms(stream.clock);
    stream.scope = CallStreamScope{snapshot->team_id, snapshot->agent_id, *call_uuid};
    stream.stop_signal.emplace(std::move(stop_sender));
    stream.outbound.emplace(std::move(outbound_sender));
    stream.app = &app;
    stream.processing_enabled = true;
    stream.signals_enabled = signals;
    stream.rep_transcription_ready = false;
    stream.customer_transcription_ready = false;
    stream.rep_sample_rate = kDefaultRepSampleRate;
    stream.rep_voice_focus.reset();
    stream.rep_activity = {};
    stream.customer_activity = {};
  }
  start_active_speaker_polling(app.states.get<SpeakerTimeline>().get());

  auto [result_sender, result_receiver] = net::make_oneshot<ConnectionResult>();
  spawn_call_stream_task(StreamTaskInputs{app, runtime, shared, *snapshot, target,
                                          CallStreamScope{snapshot->team_id, snapshot->agent_id, *call_uuid},
                                          signals, std::move(outbound_receiver), std::move(stop_receiver),
                                          std::move(result_sender)});
  const auto result = co_await result_receiver.receive();
  if (result && *result) {
    co_return LiveCallStreamStatus{true, call_id, target.stream_generation, true, signals};
  }
  std::string text = result ? result->error() : std::string("call stream task ended before connecting");
  ReleasedStream released;
  {
    std::lock_guard lock(stream.mutex);
    if (stream.matches(target)) released = idle_reset(stream);
  }
  co_return err(std::move(text));
}

net::Task<Done> wait_transcription_ready(CallStreamState& stream, net::Runtime& runtime, std::string call_id,
                                         std::uint64_t stream_generation, std::optional<std::string> source) {
  auto target = call_stream_target(stream, call_id, stream_generation);
  if (!target) co_return err(std::move(target.error()));
  const bool want_rep = !source || *source == "rep";
  const bool want_customer = !source || *source == "customer";
  if (!want_rep && !want_customer) co_return err(std::string("unsupported transcription lane"));
  const auto deadline = runtime.clock().now() + kTranscriptionWait;
  for (;;) {
    {
      std::lock_guard lock(stream.mutex);
      if (!stream.matches(*target)) co_return err(std::string(kScopeChanged));
      if (!stream.processing_enabled) co_return err(std::string("call transcription is paused"));
      if ((!want_rep || stream.rep_transcription_ready) && (!want_customer || stream.customer_transcription_ready)) {
        co_return Done{};
      }
    }
    if (runtime.clock().now() >= deadline) {
      co_return err(std::string("Transcription could not start. Check your connection and try again."));
    }
    co_await runtime.sleep_for(kTranscriptionPoll);
  }
}

net::Task<Done> send_audio(CallStreamState& stream, std::string audio_base64, std::string call_id,
                           std::uint64_t stream_generation) {
  auto target = call_stream_target(stream, call_id, stream_generation);
  if (!target) co_return err(std::move(target.error()));
  const std::string_view text = trim(audio_base64);
  if (text.size() / 4 * 3 > kMaxAudioChunkBytes) {
    co_return err(fmt::format("invalid audio chunk: larger than {} bytes", kMaxAudioChunkBytes));
  }
  auto bytes = base64_decode(text);
  if (!bytes) co_return err(std::string("invalid audio chunk: not standard base64 with its padding"));
  if (bytes->empty()) co_return Done{};
  audio::PcmBytes pcm(bytes->begin(), bytes->end());
  co_return co_await enqueue_audio(stream, std::move(*target), std::move(pcm), kRepLane);
}

net::Task<Done> set_rep_sample_rate(CallStreamState& stream, std::uint32_t sample_rate,
                                    std::optional<std::string> voice_focus, std::string call_id,
                                    std::uint64_t stream_generation) {
  auto focus = validate_voice_focus(voice_focus);
  if (!focus) co_return err(std::move(focus.error()));
  auto target = call_stream_target(stream, call_id, stream_generation);
  if (!target) co_return err(std::move(target.error()));
  {
    std::lock_guard lock(stream.mutex);
    if (!stream.matches(*target)) co_return err(std::string(kScopeChanged));
    apply_rep_audio_config(stream, sample_rate, *focus);
  }
  std::string control = audio_config_control(sample_rate, *focus);
  co_return co_await enqueue_control_for_target(stream, std::move(*target), std::move(control));
}

net::Task<Done> set_signals_enabled(ipc::App& app, CallStreamState& stream, bool enabled, std::string call_id,
                                    std::uint64_t stream_generation) {
  const bool effective = enabled && signals_gate(app);
  auto target = call_stream_target(stream, call_id, stream_generation);
  if (!target) co_return err(std::move(target.error()));
  if (!effective) {
    if (auto set = set_stream_signals_enabled(stream, *target, false); !set) co_return set;
  }
  std::string control = signal_delivery_control(effective);
  if (auto queued = co_await enqueue_control_for_target(stream, *target, std::move(control)); !queued) {
    co_return queued;
  }
  if (effective) co_return set_stream_signals_enabled(stream, *target, true);
  co_return Done{};
}

net::Task<Done> set_processing_enabled(ipc::App& app, CallStreamState& stream, bool enabled, std::string call_id,
                                       std::uint64_t stream_generation) {
  const bool signals = enabled && signals_gate(app);
  auto target = call_stream_target(stream, call_id, stream_generation);
  if (!target) co_return err(std::move(target.error()));
  if (!enabled) {
    if (auto set = set_stream_processing_enabled(stream, *target, false); !set) co_return set;
  }
  std::string processing = call_processing_control(enabled);
  if (auto queued = co_await enqueue_control_for_target(stream, *target, std::move(processing)); !queued) {
    co_return queued;
  }
  std::string delivery = signal_delivery_control(signals);
  if (auto queued = co_await enqueue_control_for_target(stream, *target, std::move(delivery)); !queued) {
    co_return queued;
  }
  if (enabled) {
    if (auto set = set_stream_processing_enabled(stream, *target, true); !set) co_return set;
    co_return set_stream_signals_enabled(stream, *target, signals);
  }
  co_return Done{};
}

net::Task<Done> signal_feedback(CallStreamState& stream, std::string signal_id, std::string outcome,
                                std::string call_id, std::uint64_t stream_generation) {
  if (!services::is_enabled("signals_v1")) co_return Done{};
  const std::string id(trim(signal_id));
  if (id.empty()) co_return Done{};
  const std::string verdict(trim(outcome));
  static constexpr std::string_view kOutcomes[] = {"dismissed", "discussed", "expired", "ignored", "shown"};
  if (std::find(std::begin(kOutcomes), std::end(kOutcomes), verdict) == std::end(kOutcomes)) {
    co_return err(std::string("unsupported Signal outcome"));
  }
  std::string control = signal_feedback_control(id, verdict);
  auto target = call_stream_target(stream, call_id, stream_generation);
  if (!target) co_return err(std::move(target.error()));
  co_return co_await enqueue_control_for_target(stream, std::move(*target), std::move(control));
}

net::Task<Done> report_customer_capture_unavailable(CallStreamState& stream, net::Runtime& runtime,
                                                    std::string call_id, std::uint64_t stream_generation) {
  auto target = call_stream_target(stream, call_id, stream_generation);
  if (!target) co_return err(std::move(target.error()));
  const Uuid request_id = *parse_uuid(new_uuid_v4());
  auto [done, acknowledged] = net::make_oneshot<Acknowledged>();
  std::optional<OutboundSender> sender;
  {
    std::lock_guard lock(stream.mutex);
    if (!stream.matches(*target)) co_return err(std::string(kScopeChanged));
    if (!stream.outbound) co_return err(std::string(kStreamClosed));
    sender.emplace(*stream.outbound);
  }
  StreamOutbound item = AcknowledgedControl{customer_capture_unavailable_control(request_id), request_id,
                                            std::move(done)};
  const bool queued = co_await sender->send(std::move(item));
  sender.reset();
  if (!queued) co_return err(std::string(kStreamClosed));
  const net::Deadline limit = runtime.deadline_after(kAcknowledgementWait);
  const auto answer = co_await acknowledged.receive(limit.token());
  if (answer) co_return Done{};
  if (limit.expired()) co_return err(std::string("capture integrity save acknowledgement timed out"));
  co_return err(std::string("call stream closed before capture integrity was saved"));
}

}  // namespace

void register_call_stream_states(ipc::StateRegistry& states) {
  auto stream = std::make_shared<CallStreamState>();
  {
    std::lock_guard lock(stream->mutex);
    (void)idle_reset(*stream);
  }
  states.manage(stream);
  states.manage<audio::CallStreamHandle>(std::make_shared<CaptureLink>(stream));
}

void register_call_stream_commands(ipc::Dispatcher& commands, net::Runtime& runtime) {
  commands.sync("live_call_stream_status", [](CallStreamState& stream) { return live_call_stream_status(stream); },
                state<CallStreamState>("state"));
  commands.sync(
      "live_call_stream_stop",
      [](ipc::App& app, const std::string& call_id, std::uint64_t stream_generation, CallStreamState& stream) -> Done {
        if (auto stopped = stop_recorded_stream(stream, call_id, stream_generation); !stopped) return stopped;
        stop_captures_of(app, call_id, stream_generation);
        return {};
      },
      app_handle(), arg<std::string>("callId"), arg<std::uint64_t>("streamGeneration"), state<CallStreamState>("state"));
  commands.async(
      "live_call_stream_start",
      [&runtime](ipc::App& app, std::string call_id, std::optional<bool>) {
        return start_stream(app, runtime, std::move(call_id));
      },
      app_handle(), arg<std::string>("callId"), optional_arg<bool>("signalsEnabled"));
  commands.async(
      "live_call_stream_wait_transcription_ready",
      [&runtime](CallStreamState& stream, std::string call_id, std::uint64_t generation,
                 std::optional<std::string> source) {
        return wait_transcription_ready(stream, runtime, std::move(call_id), generation, std::move(source));
      },
      state<CallStreamState>("state"), arg<std::string>("callId"), arg<std::uint64_t>("streamGeneration"),
      optional_arg<std::string>("source"));
  commands.async(
      "live_call_stream_send_audio",
      [](CallStreamState& stream, std::string audio_base64, std::string call_id, std::uint64_t generation) {
        return send_audio(stream, std::move(audio_base64), std::move(call_id), generation);
      },
      state<CallStreamState>("state"), arg<std::string>("audioBase64"), arg<std::string>("callId"),
      arg<std::uint64_t>("streamGeneration"));
  commands.async(
      "live_call_stream_set_rep_sample_rate",
      [](CallStreamState& stream, std::uint32_t sample_rate, std::optional<std::string> voice_focus,
         std::string call_id, std::uint64_t generation) {
        return set_rep_sample_rate(stream, sample_rate, std::move(voice_focus), std::move(call_id), generation);
      },
      state<CallStreamState>("state"), arg<std::uint32_t>("sampleRate"), optional_arg<std::string>("voiceFocus"),
      arg<std::string>("callId"), arg<std::uint64_t>("streamGeneration"));
  commands.async(
      "live_call_stream_set_signals_enabled",
      [](ipc::App& app, CallStreamState& stream, bool enabled, std::string call_id, std::uint64_t generation) {
        return set_signals_enabled(app, stream, enabled, std::move(call_id), generation);
      },
      app_handle(), state<CallStreamState>("state"), arg<bool>("enabled"), arg<std::string>("callId"),
      arg<std::uint64_t>("streamGeneration"));
  commands.async(
      "live_call_stream_set_processing_enabled",
      [](ipc::App& app, CallStreamState& stream, bool enabled, std::string call_id, std::uint64_t generation) {
        return set_processing_enabled(app, stream, enabled, std::move(call_id), generation);
      },
      app_handle(), state<CallStreamState>("state"), arg<bool>("enabled"), arg<std::string>("callId"),
      arg<std::uint64_t>("streamGeneration"));
  commands.async(
      "live_call_stream_signal_feedback",
      [](CallStreamState& stream, std::string signal_id, std::string outcome, std::string call_id,
         std::uint64_t generation) {
        return signal_feedback(stream, std::move(signal_id), std::move(outcome), std::move(call_id), generation);
      },
      state<CallStreamState>("state"), arg<std::string>("signalId"), arg<std::string>("outcome"),
      arg<std::string>("callId"), arg<std::uint64_t>("streamGeneration"));
  commands.async(
      "live_call_stream_report_customer_capture_unavailable",
      [&runtime](CallStreamState& stream, std::string call_id, std::uint64_t generation) {
        return report_customer_capture_unavailable(stream, runtime, std::move(call_id), generation);
      },
      state<CallStreamState>("state"), arg<std::string>("callId"), arg<std::uint64_t>("streamGeneration"));
}

void install_call_stream_session_hooks(ipc::App& app) {
  client::install_session_hooks(app, [](client::SessionHooks& hooks) {
    hooks.stop_live_capture = [](ipc::App& signed_in) -> Done {
      if (auto microphone = signed_in.states.get<audio::MicrophoneCaptureState>()) {
        audio::stop_capture_for_account_boundary(*microphone);
      }
      if (auto system_audio = signed_in.states.get<audio::SystemAudioState>()) {
        audio::stop_capture_for_account_boundary(*system_audio);
      }
      if (auto stream = signed_in.states.get<CallStreamState>()) stop_stream_for_account_boundary(*stream);
      return {};
    };
  });
}

}  // namespace voro::live
