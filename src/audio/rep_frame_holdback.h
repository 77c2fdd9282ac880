#pragma once
// The microphone lane keeps its two newest frames back before they go to the stream, so a device switch can
// still send them and a stalled device can drop them (they may hold the glitch that preceded the stall).

#include <deque>
#include <optional>
#include <vector>

#include "audio/frame_format.h"

namespace voro::audio {

class RepFrameHoldback {
 public:
  static constexpr std::size_t kLimit = 2;

  // Holds the frame; returns the oldest one once more than two wait.
  std::optional<PcmBytes> push(PcmBytes frame);
  // Every held frame, oldest first; the holdback is empty afterwards.
  std::vector<PcmBytes> take_all();
  void clear() { frames_.clear(); }
  std::size_t size() const { return frames_.size(); }

 private:
  std::deque<PcmBytes> frames_;
};

}  // namespace voro::audio
