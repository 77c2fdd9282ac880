#include "audio/lane_converter.h"

#include "audio/capture_format.h"

namespace voro::audio {

std::size_t LaneConverter::convert(const platform::AudioDelivery& delivery, std::vector<PcmBytes>& frames) {
  const auto& format = delivery.format;
  if (format.encoding != platform::SampleEncoding::Float32 || !capture_rate_supported(format.sample_rate)) return 0;
  fold_to_mono(delivery, mix_, mono_);
  if (mono_.empty()) return 0;
  // A device that changes rate mid-stream starts a new timeline; positions of the old rate mean nothing there.
  if (!resampler_ || resampler_->source_rate() != format.sample_rate) resampler_.emplace(format.sample_rate);
  lane_.clear();
  resampler_->push(mono_, lane_);
  chunker_.push(lane_, frames);
  return lane_.size();
}

}  // namespace voro::audio
