#include "context/act_screenshot.h"

#include "base/base64.h"
#include "platform/image.h"

namespace voro::context {
namespace {

constexpr int kActJpegQuality = 80;

}  // namespace

Result<std::string, ActScreenshotError> capture_screen_base64(platform::ScreenCapture& screen) {
  auto output = screen.primary_output();
  if (!output) return err(ActScreenshotError{ActScreenshotError::Kind::Command, std::move(output.error())});
  auto grabbed = screen.grab(*output, platform::PointerInCapture::Drawn);
  if (!grabbed) return err(ActScreenshotError{ActScreenshotError::Kind::Command, std::move(grabbed.error())});
  auto jpeg = platform::encode_jpeg(*grabbed, kActJpegQuality);
  if (!jpeg) return err(ActScreenshotError{ActScreenshotError::Kind::Io, std::move(jpeg.error())});
  return base64_encode(*jpeg);
}

}  // namespace voro::context
