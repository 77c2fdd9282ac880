#pragma once
// Cuts a lane's 16 kHz float samples into whole 100 ms frames of 16-bit PCM. Samples short of a frame wait for
// the next call.

#include <span>
#include <vector>

#include "audio/frame_format.h"

namespace voro::audio {

class FrameChunker {
 public:
  // Converts and appends the samples; every frame they complete is appended to `frames`.
  void push(std::span<const float> samples, std::vector<PcmBytes>& frames);

  std::size_t pending_samples() const { return pending_.size(); }

 private:
  std::vector<std::int16_t> pending_;
};

}  // namespace voro::audio
