#pragma once
// The picture act planning sends as vision input when the newest capture has little text: the primary output with
// the pointer drawn in, as JPEG in standard base64. Nothing touches the disk, so two calls at once are fine.

#include <string>

#include "base/result.h"
#include "platform/screen_capture.h"

namespace voro::context {

struct ActScreenshotError {
  enum class Kind : unsigned char { Command, Io };
  Kind kind = Kind::Command;
  std::string message;  // Command: the screen's error; Io: the encoder's

  std::string text() const { return message; }
};

Result<std::string, ActScreenshotError> capture_screen_base64(platform::ScreenCapture& screen);

}  // namespace voro::context
