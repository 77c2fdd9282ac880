#pragma once
// The picture of the screen sent as a request's "vision": the primary output grabbed in process, shrunk to at most
// 1280 pixels on its longer side, JPEG at quality 60, standard base64; at most 1,500,000 bytes before base64. The
// handle keeps the output's origin and the full-resolution size of the last grab. Runs on the caller's thread;
// captures at once share nothing but the handle.

#include <optional>

#include "ask/vision_handle.h"
#include "platform/screen_capture.h"
#include "protocol/completion.h"

namespace voro::ask {

inline constexpr std::size_t kMaxVisionBytes = 1'500'000;
inline constexpr std::int32_t kVisionMaxSide = 1280;
inline constexpr int kVisionJpegQuality = 60;
inline constexpr std::size_t kMaxVisionContextBytes = 200;

// None when the screen cannot be grabbed or encoded, or the picture is empty or too large.
std::optional<protocol::VisionPayload> capture_vision_payload(VisionCaptureHandle& handle,
                                                              platform::ScreenCapture& screen);

// No picture for developer tools and terminals (a plain substring test on the lower-cased application name), nor
// when the context already carries more than 200 bytes of text; otherwise capture_vision_payload.
std::optional<protocol::VisionPayload> capture_ask_vision(VisionCaptureHandle& handle, platform::ScreenCapture& screen,
                                                          const std::optional<protocol::RequestContext>& context);

}  // namespace voro::ask
