#include "audio/frame_chunker.h"

#include "audio/pcm16.h"

namespace voro::audio {

void FrameChunker::push(std::span<const float> samples, std::vector<PcmBytes>& frames) {
  pending_.reserve(pending_.size() + samples.size());
  for (const float sample : samples) pending_.push_back(float_to_pcm16(sample));
  std::size_t start = 0;
  while (pending_.size() - start >= kFrameSamples) {
    PcmBytes frame(kFrameBytes);
    for (std::size_t i = 0; i < kFrameSamples; ++i) write_pcm16le(pending_[start + i], &frame[2 * i]);
    frames.push_back(std::move(frame));
    start += kFrameSamples;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start));
}

}  // namespace voro::audio
