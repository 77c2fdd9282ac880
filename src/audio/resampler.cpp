#include "audio/resampler.h"

#include <numeric>

#include "audio/frame_format.h"

namespace voro::audio {

StreamResampler::StreamResampler(std::uint32_t source_rate) : source_rate_(source_rate) {
  const std::uint32_t divisor = std::gcd(source_rate, kLaneSampleRate);
  step_ = static_cast<std::int64_t>(source_rate / divisor);
  denominator_ = static_cast<std::int64_t>(kLaneSampleRate / divisor);
}

void StreamResampler::push(std::span<const float> input, std::vector<float>& out) {
  const auto length = static_cast<std::int64_t>(input.size());
  if (length == 0) return;
  const auto at = [&](std::int64_t index) { return index < 0 ? last_ : input[static_cast<std::size_t>(index)]; };
  while (true) {
    // position_ >= -denominator_, so adding denominator_ keeps the division a floor.
    const std::int64_t index = (position_ + denominator_) / denominator_ - 1;
    const std::int64_t fraction = position_ - index * denominator_;
    if (index >= length) break;
    if (fraction == 0) {
      out.push_back(at(index));
    } else {
      if (index + 1 >= length) break;
      const float a = at(index);
      const float b = input[static_cast<std::size_t>(index + 1)];
      const float weight = static_cast<float>(static_cast<double>(fraction) / static_cast<double>(denominator_));
      out.push_back(a + (b - a) * weight);
    }
    position_ += step_;
  }
  position_ -= length * denominator_;
  last_ = input.back();
}

}  // namespace voro::audio
