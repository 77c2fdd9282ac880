#pragma once
// Pictures in memory: shrinking a screen grab and encoding it as PNG or JPEG. Pure functions, safe on any thread.
//
//   platform::RgbImage small = platform::shrink_to_fit(grab, 1280);     // longer side at most 1280 px
//   auto png = platform::encode_png(small);                             // Result<std::string, std::string>
//   auto jpeg = platform::encode_jpeg(small, 60);

#include <cstdint>
#include <string>

#include "base/result.h"
#include "platform/screen_capture.h"

namespace voro::platform {

// The image scaled down, keeping its proportions, so that its longer side is at most `max_side` pixels (each
// pixel the mean of the source pixels it covers); a smaller image is returned unchanged.
RgbImage shrink_to_fit(const RgbImage& image, std::int32_t max_side);

// The encoded file's bytes. An empty or inconsistent image, or an encoder failure, is an error text.
Result<std::string, std::string> encode_png(const RgbImage& image);
Result<std::string, std::string> encode_jpeg(const RgbImage& image, int quality);

}  // namespace voro::platform
