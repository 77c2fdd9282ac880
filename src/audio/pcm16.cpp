#include "audio/pcm16.h"

#include <algorithm>
#include <cmath>

namespace voro::audio {

std::int16_t float_to_pcm16(float sample) {
  if (std::isnan(sample)) return 0;
  const double scaled = static_cast<double>(std::clamp(sample, -1.0F, 1.0F)) * 32768.0;
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

std::vector<float> pcm16le_to_unit(std::span<const std::uint8_t> bytes) {
  const std::size_t count = bytes.size() / 2;
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<float>(static_cast<double>(read_pcm16le(bytes, i)) / 32767.0);
  }
  return samples;
}

}  // namespace voro::audio
