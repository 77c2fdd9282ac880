#pragma once
// Conversions between float samples and signed 16-bit little-endian PCM.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace voro::audio {

// Clamps to [-1, 1] and scales by 32768, so 1.0 gives 32767, -1.0 gives -32768 and 0.5 gives 16384.
// A NaN sample (a glitching device) becomes silence rather than an undefined value.
std::int16_t float_to_pcm16(float sample);

inline std::int16_t read_pcm16le(std::span<const std::uint8_t> bytes, std::size_t sample_index) {
  const auto low = static_cast<std::uint16_t>(bytes[2 * sample_index]);
  const auto high = static_cast<std::uint16_t>(bytes[2 * sample_index + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8U)));
}

inline void write_pcm16le(std::int16_t sample, std::uint8_t* out) {
  const auto bits = static_cast<std::uint16_t>(sample);
  out[0] = static_cast<std::uint8_t>(bits & 0xFFU);
  out[1] = static_cast<std::uint8_t>(bits >> 8U);
}

// The analysis scale of both call lanes: each whole sample divided by 32767 (a trailing odd byte is ignored).
std::vector<float> pcm16le_to_unit(std::span<const std::uint8_t> bytes);

}  // namespace voro::audio
