#include "audio/capture_stream.h"

#include "audio/capture_format.h"
#include "base/log.h"

namespace voro::audio {

Result<std::unique_ptr<platform::AudioCaptureStream>, std::string> open_capture_stream(
    platform::AudioCapturePort& port, const platform::CaptureRequest& request, platform::AudioCaptureSink& sink) {
  auto opened = port.open_stream(request, sink);
  if (!opened) return err(std::move(opened.error()));
  std::unique_ptr<platform::AudioCaptureStream> stream = std::move(opened.value());
  if (auto reason = unsupported_format_reason(stream->format())) {
    (void)stream->stop();
    return err(std::move(*reason));
  }
  return stream;
}

void stop_capture_stream(platform::AudioCaptureStream& stream, std::string_view log_target, std::string_view warning) {
  if (auto stopped = stream.stop(); !stopped) log::warn(log_target, warning, {{"error", stopped.error()}});
}

}  // namespace voro::audio
