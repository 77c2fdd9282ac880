#pragma once
// The one live call stream of the program, as every holder sees it: the commands, the connection task, the
// capture threads and the account changes. A stream is named by its call id and stream generation and admitted
// for one session generation (a CallStreamTarget); every operation rechecks the target under the state's lock
// and holds that lock only for field work, never across a queue send, an event, a capture stop or a wait.
//
// Lock order: the capture states before this one; this one before the session cache.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "audio/audio_activity.h"
#include "audio/call_stream_target.h"
#include "audio/echo_gate.h"
#include "audio/frame_format.h"
#include "base/clock.h"
#include "base/result.h"
#include "base/uuid.h"
#include "client/session_tokens.h"
#include "ipc/app_handle.h"
#include "live/call_stream_events.h"
#include "live/stream_rules.h"
#include "net/bounded_channel.h"
#include "net/oneshot.h"

namespace voro::live {

using audio::CallStreamTarget;

inline constexpr std::size_t kOutboundCapacity = 64;
inline constexpr std::uint32_t kDefaultRepSampleRate = 16000;
inline constexpr std::string_view kScopeChanged = "call stream scope changed";
inline constexpr std::string_view kStreamClosed = "call stream closed";

// Fired (or dropped) to ask the connection task to end.
struct StopRequest {};
// The service saved what an acknowledged control asked for.
struct Acknowledged {};

// One item of a stream's outbound queue; the connection task writes each as one frame.
struct OutboundAudio {
  audio::PcmBytes pcm;
  std::uint8_t lane = 0;
};
struct OutboundControl {
  std::string text;
};
struct AcknowledgedControl {
  std::string text;
  Uuid request_id{};
  net::OneShotSender<Acknowledged> done;
};
using StreamOutbound = std::variant<OutboundAudio, OutboundControl, AcknowledgedControl>;
using OutboundSender = net::ChannelSender<StreamOutbound>;
using OutboundReceiver = net::ChannelReceiver<StreamOutbound>;

struct CallStreamState {
  explicit CallStreamState(Clock& time = system_clock()) : clock(time), echo_gate(time) {}

  Clock& clock;
  std::mutex mutex;
  // The stream is active exactly while call_id is present.
  std::optional<std::string> call_id;
  std::optional<std::uint64_t> auth_generation;
  std::optional<std::uint64_t> stream_generation;
  std::optional<std::int64_t> started_at_ms;
  std::optional<CallStreamScope> scope;
  std::optional<net::OneShotSender<StopRequest>> stop_signal;
  std::optional<OutboundSender> outbound;
  ipc::App* app = nullptr;  // where events of the stream go (capture threads included)
  std::uint64_t generation_counter = 0;
  bool processing_enabled = false;
  bool signals_enabled = false;
  bool rep_transcription_ready = false;
  bool customer_transcription_ready = false;
  std::uint32_t rep_sample_rate = 0;
  std::optional<std::string> rep_voice_focus;
  audio::AudioActivityDetector rep_activity;
  audio::AudioActivityDetector customer_activity;
  audio::EchoGate echo_gate;

  // With the lock held: the state records exactly this target.
  bool matches(const CallStreamTarget& target) const;
};

// What a reset takes out of the state; dropped (or fired) by the caller after it lets go of the lock.
struct ReleasedStream {
  std::optional<net::OneShotSender<StopRequest>> stop_signal;
  std::optional<OutboundSender> outbound;
};
// With the lock held: back to idle; the generation counter and the echo gate's suppressed count stay.
[[nodiscard]] ReleasedStream idle_reset(CallStreamState& state);

// Milliseconds since 1970 on the wall clock; 0 before 1970.
std::int64_t unix_time_ms(const Clock& clock);

Result<CallStreamTarget, std::string> call_stream_target(CallStreamState& state, const std::string& call_id,
                                                         std::uint64_t stream_generation);
bool call_stream_target_is_current(CallStreamState& state, const CallStreamTarget& target);
// The session snapshot still holds (a renewed token of the same account is adopted into `snapshot`) and the
// state still records the target.
bool stream_scope_is_current(client::CallStreamSessionSnapshot& snapshot, CallStreamState& state,
                             const CallStreamTarget& target);

// The session the stream was admitted with, still in force, for a request made on the stream's behalf:
// "call stream scope changed" unless the pair is the recorded, admitted stream; "call stream session is not
// admitted" without a usable cached session; "call stream session changed" when the cached session belongs to
// another account boundary, team or agent.
Result<client::CallStreamSessionSnapshot, std::string> authorized_call_stream_session(
    CallStreamState& state, const std::string& call_id, std::uint64_t stream_generation);

LiveCallStreamStatus live_call_stream_status(CallStreamState& state);
// Fires the stream's stop signal and clears the state without waiting for the task; the captures of the target
// are stopped by the caller.
Result<void, std::string> stop_recorded_stream(CallStreamState& state, const std::string& call_id,
                                               std::uint64_t stream_generation);
// The connection task's end: clears the state when it still records the target. True when it did.
bool clear_finished_stream_state(CallStreamState& state, const CallStreamTarget& target);
// The account boundary's share: whatever stream is recorded is stopped and the state reset.
void stop_stream_for_account_boundary(CallStreamState& state);

Result<void, std::string> set_stream_processing_enabled(CallStreamState& state, const CallStreamTarget& target,
                                                        bool enabled);
// Signals stay off while processing is off.
Result<void, std::string> set_stream_signals_enabled(CallStreamState& state, const CallStreamTarget& target,
                                                     bool enabled);
// With the lock held: stores a new rate or profile and makes the rep lane wait for the service again.
void apply_rep_audio_config(CallStreamState& state, std::uint32_t sample_rate,
                            const std::optional<std::string>& voice_focus);

}  // namespace voro::live
