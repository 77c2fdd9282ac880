#pragma once
// The entrance of audio and control messages into a stream's outbound queue. Audio passes three checks on the
// way: the stream still wants it (a stale target or a paused stream drops it without error), the rep lane loses
// what is echo of the customer, and each lane's speech starting or stopping is told to the web interface and to
// the service, the control always queued before the frame that caused it. Capture threads block while the
// queue is full; tasks suspend.

#include <cstdint>
#include <optional>
#include <string>

#include "audio/frame_format.h"
#include "live/call_stream_state.h"
#include "net/runtime.h"

namespace voro::live {

inline constexpr std::uint8_t kRepLane = 0;
inline constexpr std::uint8_t kCustomerLane = 1;

// A copy of the stream's sender while the target is recorded and processing; none when the audio is to be
// dropped; "no active call stream" when the stream has no queue.
Result<std::optional<OutboundSender>, std::string> outbound_audio_sender(CallStreamState& state,
                                                                         const CallStreamTarget& target);

// What one audio frame puts into the queue: an activity control when the lane's speech changed, then the frame.
struct PreparedAudio {
  OutboundSender sender;
  std::optional<std::string> activity_control;
  OutboundAudio frame;
};
// Runs the checks of one frame; none when it is dropped. `feeds_echo_gate`: a customer frame of the captures
// is the far end the rep lane is compared with.
Result<std::optional<PreparedAudio>, std::string> prepare_audio(CallStreamState& state, const CallStreamTarget& target,
                                                                audio::PcmBytes pcm, std::uint8_t lane,
                                                                bool feeds_echo_gate);

// From a capture thread: blocks while the queue is full.
Result<void, std::string> enqueue_capture_audio(CallStreamState& state, const CallStreamTarget& target,
                                                audio::PcmBytes pcm, std::uint8_t lane);
// From a task (the web interface's audio, the demo voice).
net::Task<Result<void, std::string>> enqueue_audio(CallStreamState& state, CallStreamTarget target,
                                                   audio::PcmBytes pcm, std::uint8_t lane);
// A control message for the recorded target: "call stream scope changed" for any other; passes while paused.
net::Task<Result<void, std::string>> enqueue_control_for_target(CallStreamState& state, CallStreamTarget target,
                                                                std::string text);

}  // namespace voro::live
