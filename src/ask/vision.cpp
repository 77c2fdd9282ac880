#include "ask/vision.h"

#include <array>
#include <string_view>

#include "base/base64.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/image.h"

namespace voro::ask {
namespace {

constexpr std::string_view kVisionLogTarget = "voro_desktop_lib::capture";

constexpr std::array<std::string_view, 18> kDeveloperApps{
    "cursor", "code",     "visual studio code", "xcode",          "iterm",    "iterm2",
    "terminal", "warp",   "hyper",              "zed",            "sublime text", "intellij",
    "webstorm", "pycharm", "android studio",    "datagrip",       "fleet",    "nova"};

bool is_developer_app(std::string_view app_name) {
  const std::string lowered = ascii_lower(app_name);
  for (const auto word : kDeveloperApps) {
    if (contains(lowered, word)) return true;
  }
  return false;
}

}  // namespace

std::optional<protocol::VisionPayload> capture_vision_payload(VisionCaptureHandle& handle,
                                                              platform::ScreenCapture& screen) {
  auto output = screen.primary_output();
  auto grabbed = output ? screen.grab(*output, platform::PointerInCapture::Hidden)
                        : Result<platform::RgbImage, std::string>(err(std::move(output.error())));
  if (!grabbed) {
    log::warn(kVisionLogTarget, "screencapture failed — grant Screen Recording in System Settings",
              {{"error", grabbed.error()}});
    return std::nullopt;
  }
  handle.set(platform::ScreenRect{output->x, output->y, grabbed->width, grabbed->height});
  const auto jpeg = platform::encode_jpeg(platform::shrink_to_fit(*grabbed, kVisionMaxSide), kVisionJpegQuality);
  if (!jpeg || jpeg->empty()) return std::nullopt;
  if (jpeg->size() > kMaxVisionBytes) {
    log::warn(kVisionLogTarget, "screenshot still too large after compression — skipping vision",
              {{"bytes", jpeg->size()}});
    return std::nullopt;
  }
  return protocol::VisionPayload{base64_encode(*jpeg), "image/jpeg"};
}

std::optional<protocol::VisionPayload> capture_ask_vision(VisionCaptureHandle& handle, platform::ScreenCapture& screen,
                                                          const std::optional<protocol::RequestContext>& context) {
  if (context) {
    if (is_developer_app(context->app_name)) return std::nullopt;
    if (context->a11y_text && context->a11y_text->size() > kMaxVisionContextBytes) return std::nullopt;
  }
  return capture_vision_payload(handle, screen);
}

}  // namespace voro::ask
