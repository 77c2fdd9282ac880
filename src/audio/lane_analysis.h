#pragma once
// What the live call stream does to each frame before it is queued: the microphone frame is silenced when it is
// only echo of the call's audio, the call's audio feeds the echo gate's far end, and both lanes feed their
// activity detectors. Both lanes are stamped on one clock, so their activity changes order correctly.
// No lock of its own: the stream's state lock serialises the calls.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "audio/audio_activity.h"
#include "audio/echo_gate.h"
#include "audio/frame_format.h"
#include "base/clock.h"

namespace voro::audio {

struct AudioActivityChange {
  Lane lane = Lane::Rep;
  bool active = false;
  std::int64_t at_ms = 0;  // milliseconds since the Unix epoch (0 before it)
};

class LaneAnalysis {
 public:
  explicit LaneAnalysis(Clock& clock) : clock_(clock), echo_gate_(clock) {}

  // The microphone frame to send: silence of the same length when it is echo.
  PcmBytes gate_rep_frame(PcmBytes frame, std::uint32_t sample_rate);
  void observe_far_end(std::span<const std::uint8_t> frame) { echo_gate_.observe_far_end(frame); }
  // Feeds the lane's detector; a change comes back stamped.
  std::optional<AudioActivityChange> observe_activity(Lane lane, std::span<const std::uint8_t> frame);

  void reset_activity() { detectors_ = {}; }
  void clear_far_end() { echo_gate_.clear_far_end(); }
  const EchoGate& echo_gate() const { return echo_gate_; }

 private:
  Clock& clock_;
  EchoGate echo_gate_;
  std::array<AudioActivityDetector, 2> detectors_{};
};

}  // namespace voro::audio
