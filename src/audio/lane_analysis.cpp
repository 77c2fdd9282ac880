#include "audio/lane_analysis.h"

#include <algorithm>
#include <chrono>

namespace voro::audio {

PcmBytes LaneAnalysis::gate_rep_frame(PcmBytes frame, std::uint32_t sample_rate) {
  if (echo_gate_.classify_near_end(frame, sample_rate)) return EchoGate::silence_like(frame);
  return frame;
}

std::optional<AudioActivityChange> LaneAnalysis::observe_activity(Lane lane, std::span<const std::uint8_t> frame) {
  const auto change = detectors_[static_cast<std::size_t>(lane)].observe_pcm_s16le(frame);
  if (!change) return std::nullopt;
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      clock_.wall_now().time_since_epoch());
  return AudioActivityChange{lane, *change, std::max<std::int64_t>(since_epoch.count(), 0)};
}

}  // namespace voro::audio
