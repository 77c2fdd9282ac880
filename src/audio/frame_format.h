#pragma once
// The frame convention every native capture and the live call stream share: mono 16 kHz signed 16-bit
// little-endian audio in frames of 100 ms, one lane per side of the call.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace voro::audio {

inline constexpr std::uint32_t kLaneSampleRate = 16000;
inline constexpr std::size_t kFrameSamples = 1600;
inline constexpr std::size_t kFrameBytes = kFrameSamples * 2;

// The number is the lane byte on the wire.
enum class Lane : std::uint8_t { Rep = 0, Customer = 1 };

// "rep" is the user's microphone, "customer" the call's audio; the names are the `source` of events.
constexpr std::string_view lane_source(Lane lane) { return lane == Lane::Rep ? "rep" : "customer"; }

// Signed 16-bit little-endian samples.
using PcmBytes = std::vector<std::uint8_t>;

}  // namespace voro::audio
