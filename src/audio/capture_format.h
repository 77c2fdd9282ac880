#pragma once
// The native formats a capture runs on. A device that reports something outside these limits is misreporting or
// broken; refusing it at start lets the caller fall back (another backend, another device) instead of sending
// silence or upsampling a nonsense rate into an endless buffer.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/audio_capture.h"

namespace voro::audio {

inline constexpr std::uint32_t kMinCaptureRate = 8000;
inline constexpr std::uint32_t kMaxCaptureRate = 192000;
inline constexpr std::uint32_t kMaxCaptureChannels = 16;

constexpr bool capture_rate_supported(std::uint32_t rate) {
  return rate >= kMinCaptureRate && rate <= kMaxCaptureRate;
}

// Why a stream's format cannot be captured, or nothing when it can.
std::optional<std::string> unsupported_format_reason(const platform::CaptureFormat& format);

}  // namespace voro::audio
