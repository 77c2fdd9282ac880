#include "audio/rep_frame_holdback.h"

namespace voro::audio {

std::optional<PcmBytes> RepFrameHoldback::push(PcmBytes frame) {
  frames_.push_back(std::move(frame));
  if (frames_.size() <= kLimit) return std::nullopt;
  PcmBytes oldest = std::move(frames_.front());
  frames_.pop_front();
  return oldest;
}

std::vector<PcmBytes> RepFrameHoldback::take_all() {
  std::vector<PcmBytes> held(std::make_move_iterator(frames_.begin()), std::make_move_iterator(frames_.end()));
  frames_.clear();
  return held;
}

}  // namespace voro::audio
