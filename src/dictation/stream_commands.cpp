#include "dictation/stream_commands.h"

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/random.h"
#include "base/text.h"
#include "protocol/transcription.h"
#include "session/session_hooks.h"
#include "session/session_renewal.h"

namespace voro::dictation {
namespace {

using Message = std::string;

constexpr std::uint32_t kMinSampleRate = 8'000;
constexpr std::uint32_t kMaxSampleRate = 48'000;
// The longest padded base64 text that can decode to kMaxAudioChunkBytes: anything longer is refused before decoding.
constexpr std::size_t kMaxAudioChunkText = (kMaxAudioChunkBytes + 2) / 3 * 4;

constexpr std::string_view kStreamInterrupted =
    "Live dictation was interrupted. Voro will retry with its batch fallback.";
constexpr std::string_view kStreamClosed = "dictation stream closed";
constexpr std::string_view kSessionChanged = "dictation session changed";

Result<Uuid, Message> session_id_from(std::string_view text) {
  if (auto id = parse_uuid(text)) return *id;
  return err(Message("invalid dictation session"));
}

// Counts a streaming task as running until it is destroyed (see end_streams_at_exit).
struct EndRunning {
  void operator()(DictationStreamState* state) const {
    {
      std::lock_guard lock(state->mutex);
      --state->running_tasks;
    }
    state->task_ended.notify_all();
  }
};
using RunningTask = std::unique_ptr<DictationStreamState, EndRunning>;

// The stream's own task: runs the session and hands its outcome to finish; empties the slot itself when the session
// ended before finish took the result.
net::Task<void> streaming_task(net::Runtime& runtime, DictationStreamState& state, client::CallStreamSessionSnapshot snapshot,
                               std::uint32_t sample_rate, net::ChannelReceiver<DictationOutbound> outbound,
                               net::OneShotSender<ReadySignal> ready, net::OneShotSender<FinalResult> result,
                               Uuid session_id, net::CancelToken abandon, StreamLimits limits,
                               [[maybe_unused]] RunningTask running) {
  auto outcome = co_await run_stream(runtime, std::move(snapshot), sample_rate, std::move(outbound), std::move(ready),
                                     std::move(abandon), limits);
  FinalResult value = outcome ? FinalResult(std::move(*outcome)) : FinalResult(err(Message(kStreamInterrupted)));
  static_cast<void>(result.try_send(std::move(value)));
  std::lock_guard lock(state.mutex);
  if (state.active && state.active->session_id == session_id && state.active->final_result) state.active.reset();
}

net::Task<Result<nlohmann::json, Message>> start(net::Runtime& runtime, DictationStreamState& state,
                                                 std::uint32_t sample_rate, DictationStreamLimits limits) {
  if (sample_rate < kMinSampleRate || sample_rate > kMaxSampleRate) {
    co_return err(Message("Dictation audio sample rate is unsupported."));
  }
  if (auto fresh = co_await client::ensure_fresh_session(runtime); !fresh) co_return err(std::move(fresh.error()));
  auto snapshot = client::cached_call_stream_session_snapshot(runtime.clock());
  if (!snapshot) co_return err(Message("session is missing active team scope"));

  const std::string id_text = new_uuid_v4();
  const Uuid session_id = *parse_uuid(id_text);
  auto [sender, receiver] = net::make_bounded_channel<DictationOutbound>(kOutboundCapacity);
  auto [result_sender, result_receiver] = net::make_oneshot<FinalResult>();
  auto [ready_sender, ready_receiver] = net::make_oneshot<ReadySignal>();
  RunningTask running;
  net::CancelToken abandon;
  {
    std::lock_guard lock(state.mutex);
    if (state.active) co_return err(Message("a dictation stream is already active"));
    if (!keep_session(*snapshot, runtime.clock())) {
      co_return err(Message("session changed during dictation start"));
    }
    // The slot holds the only sending end: once it is emptied the session's queue closes.
    state.active =
        ActiveDictationStream{std::move(result_receiver), *snapshot, std::move(sender), session_id, net::CancelSource{}};
    abandon = state.active->abandon_connect.token();
    ++state.running_tasks;
    running.reset(&state);
  }
  runtime.spawn([&runtime, &state, snapshot = *snapshot, sample_rate, receiver = std::move(receiver),
                 ready = std::move(ready_sender), result = std::move(result_sender), session_id,
                 abandon = std::move(abandon), stream_limits = limits.stream, running = std::move(running)]() mutable {
    return streaming_task(runtime, state, std::move(snapshot), sample_rate, std::move(receiver), std::move(ready),
                          std::move(result), session_id, std::move(abandon), stream_limits, std::move(running));
  });

  const net::Deadline deadline = runtime.deadline_after(limits.start_wait);
  const std::optional<ReadySignal> signal = co_await ready_receiver.receive(deadline.token());
  if (signal && *signal) co_return nlohmann::json{{"sessionId", id_text}};
  Message failure = signal                ? signal->error()
                    : deadline.expired() ? Message("Live dictation connection timed out.")
                                         : Message("Live dictation ended before connecting.");
  cancel_active(state, session_id);
  co_return err(std::move(failure));
}

net::Task<Result<void, Message>> send_audio(net::Runtime& runtime, DictationStreamState& state,
                                            std::string session_text, std::string audio_base64) {
  auto session_id = session_id_from(session_text);
  if (!session_id) co_return err(std::move(session_id.error()));
  const std::string_view text = trim(audio_base64);
  const Message invalid_chunk = "invalid dictation audio chunk";
  if (text.size() > kMaxAudioChunkText) co_return err(invalid_chunk);
  auto pcm = base64_decode(text);
  if (!pcm) co_return err(invalid_chunk);
  if (pcm->empty()) co_return Result<void, Message>{};
  if (pcm->size() > kMaxAudioChunkBytes || pcm->size() % 2 != 0) co_return err(invalid_chunk);

  auto sender = authorized_sender(state, *session_id, runtime.clock());
  if (!sender) co_return err(std::move(sender.error()));
  DictationOutbound audio = OutboundAudio{std::vector<std::uint8_t>(pcm->begin(), pcm->end())};
  if (!co_await sender->send(std::move(audio))) co_return err(Message(kStreamClosed));
  co_return Result<void, Message>{};
}

net::Task<Result<protocol::TranscribeResponse, Message>> finish(net::Runtime& runtime, DictationStreamState& state,
                                                                 std::string session_text,
                                                                 std::chrono::steady_clock::duration finish_wait) {
  auto session_id = session_id_from(session_text);
  if (!session_id) co_return err(std::move(session_id.error()));
  std::optional<net::OneShotReceiver<FinalResult>> result;
  std::optional<net::ChannelSender<DictationOutbound>> sender;
  {
    std::lock_guard lock(state.mutex);
    if (!state.active || state.active->session_id != *session_id) co_return err(Message(kStreamClosed));
    if (!keep_session(state.active->snapshot, runtime.clock())) {
      co_return err(Message(kSessionChanged));
    }
    if (!state.active->final_result) co_return err(Message("dictation is already finalizing"));
    result = std::move(state.active->final_result);
    state.active->final_result.reset();
    sender = state.active->outbound;
  }

  Result<protocol::TranscribeResponse, Message> outcome = err(Message(kStreamClosed));
  const bool queued = co_await sender->send(OutboundFinish{});
  sender.reset();  // only the slot keeps the queue open
  if (queued) {
    const net::Deadline deadline = runtime.deadline_after(finish_wait);
    const std::optional<FinalResult> value = co_await result->receive(deadline.token());
    if (value && *value) {
      outcome = protocol::TranscribeResponse{**value, protocol::SttPath::kCloud};
    } else if (value) {
      outcome = err(value->error());
    } else {
      outcome = err(Message(deadline.expired() ? "Live dictation finalization timed out."
                                               : "Live dictation connection closed."));
    }
  }
  clear_session(state, *session_id);
  co_return outcome;
}

Result<void, Message> cancel(const std::optional<std::string>& session_text, DictationStreamState& state) {
  std::optional<Uuid> session_id;
  if (session_text) {
    auto parsed = session_id_from(*session_text);
    if (!parsed) return err(std::move(parsed.error()));
    session_id = *parsed;
  }
  cancel_active(state, session_id);
  return {};
}

}  // namespace

void cancel_active(DictationStreamState& state, const std::optional<Uuid>& session_id) {
  std::optional<ActiveDictationStream> taken;
  {
    std::lock_guard lock(state.mutex);
    if (!state.active || (session_id && state.active->session_id != *session_id)) return;
    taken = std::move(state.active);
    state.active.reset();
  }
  taken->abandon_connect.cancel();
  // A full or closed queue takes no cancel: the session then ends as its queue closes.
  static_cast<void>(taken->outbound.try_send(OutboundCancel{}));
}

bool end_streams_at_exit(DictationStreamState& state, std::chrono::steady_clock::duration limit) {
  cancel_active(state, std::nullopt);
  std::unique_lock lock(state.mutex);
  return state.task_ended.wait_for(lock, limit, [&state] { return state.running_tasks == 0; });
}

void clear_session(DictationStreamState& state, const Uuid& session_id) {
  std::optional<ActiveDictationStream> dropped;
  std::lock_guard lock(state.mutex);
  if (state.active && state.active->session_id == session_id) {
    dropped = std::move(state.active);
    state.active.reset();
  }
}

Result<net::ChannelSender<DictationOutbound>, std::string> authorized_sender(DictationStreamState& state,
                                                                             const Uuid& session_id,
                                                                             const Clock& clock) {
  std::lock_guard lock(state.mutex);
  if (!state.active || state.active->session_id != session_id) return err(Message(kStreamClosed));
  if (!keep_session(state.active->snapshot, clock)) return err(Message(kSessionChanged));
  return state.active->outbound;
}

void register_dictation_stream_state(ipc::StateRegistry& states) { states.emplace<DictationStreamState>(); }

void install_dictation_stream_hooks(ipc::App& app) {
  client::install_session_hooks(app, [](client::SessionHooks& hooks) {
    hooks.cancel_dictation_stream = [](ipc::App& handle) {
      if (auto state = handle.states.get<DictationStreamState>()) cancel_active(*state, std::nullopt);
    };
  });
}

void register_dictation_stream_commands(ipc::Dispatcher& commands, net::Runtime& runtime,
                                        DictationStreamLimits limits) {
  commands.async(
      "voro_dictation_stream_start",
      [&runtime, limits](std::uint32_t sample_rate, DictationStreamState& state) {
        return start(runtime, state, sample_rate, limits);
      },
      ipc::arg<std::uint32_t>("sampleRateHz"), ipc::state<DictationStreamState>("state"));
  commands.async(
      "voro_dictation_stream_send_audio",
      [&runtime](const std::string& session_id, const std::string& audio, DictationStreamState& state) {
        return send_audio(runtime, state, session_id, audio);
      },
      ipc::arg<std::string>("sessionId"), ipc::arg<std::string>("audioBase64"),
      ipc::state<DictationStreamState>("state"));
  commands.async(
      "voro_dictation_stream_finish",
      [&runtime, wait = limits.finish_wait](const std::string& session_id, DictationStreamState& state) {
        return finish(runtime, state, session_id, wait);
      },
      ipc::arg<std::string>("sessionId"), ipc::state<DictationStreamState>("state"));
  commands.sync("voro_dictation_stream_cancel", cancel, ipc::optional_arg<std::string>("sessionId"),
                ipc::state<DictationStreamState>("state"));
}

}  // namespace voro::dictation
