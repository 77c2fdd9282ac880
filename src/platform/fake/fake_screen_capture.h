#pragma once
// A screen set by hand, for tests of captures: what it shows, whether capture works, and how often it was read.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/screen_capture.h"

namespace voro::platform::fake {

// A uniform picture of the given size and colour.
inline RgbImage solid_image(std::int32_t width, std::int32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbImage image{width, height, {}};
  image.pixels.reserve(image.stride() * static_cast<std::size_t>(height));
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(width) * height; ++i) {
    image.pixels.insert(image.pixels.end(), {r, g, b});
  }
  return image;
}

class FakeScreenCapture final : public ScreenCapture {
 public:
  // Shows a light-grey 1280 x 800 screen whose every window covers its top-left 400 x 300 pixels.
  FakeScreenCapture() : image_(solid_image(1280, 800, 200, 200, 200)) {}

  void set_available(bool available) { available_ = available; }
  // The screen every grab reads (cut to the rectangle asked for), or the failure every grab answers.
  void show(RgbImage image) {
    std::lock_guard lock(mutex_);
    image_ = std::move(image);
    failure_.reset();
  }
  void fail_grabs(std::string failure) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
  }
  int grabs() const { return grabs_; }
  ScreenRect last_grab() {
    std::lock_guard lock(mutex_);
    return last_grab_;
  }

  bool available() override { return available_; }
  Result<ScreenRect, std::string> primary_output() override {
    std::lock_guard lock(mutex_);
    return ScreenRect{0, 0, image_.width, image_.height};
  }
  Result<ScreenRect, std::string> window_rect(std::int64_t) override {
    std::lock_guard lock(mutex_);
    return ScreenRect{0, 0, std::min(400, image_.width), std::min(300, image_.height)};
  }
  Result<RgbImage, std::string> grab(const ScreenRect& rect, PointerInCapture) override {
    ++grabs_;
    std::lock_guard lock(mutex_);
    last_grab_ = rect;
    if (failure_) return err(*failure_);
    RgbImage cut{rect.width, rect.height, {}};
    for (std::int32_t y = rect.y; y < rect.y + rect.height; ++y) {
      const auto* row = image_.pixels.data() + static_cast<std::size_t>(y) * image_.stride();
      cut.pixels.insert(cut.pixels.end(), row + static_cast<std::size_t>(rect.x) * 3,
                        row + static_cast<std::size_t>(rect.x + rect.width) * 3);
    }
    return cut;
  }

 private:
  std::atomic<bool> available_{true};
  std::atomic<int> grabs_{0};
  std::mutex mutex_;
  RgbImage image_;
  ScreenRect last_grab_;
  std::optional<std::string> failure_;
};

}  // namespace voro::platform::fake
