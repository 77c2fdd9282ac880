#pragma once
// Pictures of the screen: the primary output's rectangle and the pixels of any screen rectangle. Captures run on
// worker threads, so every call of an implementation works on its own and may run beside others.
//
//   auto output = screen.primary_output();                      // Result<ScreenRect, std::string>
//   auto image = screen.grab(*output, platform::Pointer::Drawn); // RGB pixels, row by row

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace voro::platform {

// A rectangle in physical pixels, in the coordinates of the whole desktop.
struct ScreenRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool operator==(const ScreenRect&) const = default;
};

// 8-bit RGB, three bytes per pixel, rows top to bottom without padding.
struct RgbImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;

  std::size_t stride() const { return static_cast<std::size_t>(width) * 3; }
};

enum class PointerInCapture : unsigned char { Hidden, Drawn };

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // Whether the screen can be captured at all: a display connection opens.
  virtual bool available() = 0;
  // The primary output; where none is marked primary, the first active one, else the whole screen.
  virtual Result<ScreenRect, std::string> primary_output() = 0;
  // The part of the screen a window covers (its window number as the window list gives it); an error when the
  // window is gone or lies wholly off the screen.
  virtual Result<ScreenRect, std::string> window_rect(std::int64_t window_number) = 0;
  // The pixels of `rect`, which must lie on the screen.
  virtual Result<RgbImage, std::string> grab(const ScreenRect& rect, PointerInCapture pointer) = 0;
};

}  // namespace voro::platform
