#include "audio/capture_format.h"

#include <fmt/format.h>

namespace voro::audio {

std::optional<std::string> unsupported_format_reason(const platform::CaptureFormat& format) {
  if (format.encoding != platform::SampleEncoding::Float32) return "capture format is not 32-bit float PCM";
  if (!capture_rate_supported(format.sample_rate)) {
    return fmt::format("unsupported capture sample rate {} Hz", format.sample_rate);
  }
  if (format.channels == 0 || format.channels > kMaxCaptureChannels) {
    return fmt::format("unsupported capture channel count {}", format.channels);
  }
  return std::nullopt;
}

}  // namespace voro::audio
