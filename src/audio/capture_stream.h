#pragma once
// Opening and stopping a native stream the same way for every lane.

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/audio_capture.h"

namespace voro::audio {

// Opens the stream and refuses it (stopped and released) when its format cannot be captured.
Result<std::unique_ptr<platform::AudioCaptureStream>, std::string> open_capture_stream(
    platform::AudioCapturePort& port, const platform::CaptureRequest& request, platform::AudioCaptureSink& sink);

// Stops the deliveries; a failure is only logged as `warning` with the field `error`.
void stop_capture_stream(platform::AudioCaptureStream& stream, std::string_view log_target, std::string_view warning);

}  // namespace voro::audio
