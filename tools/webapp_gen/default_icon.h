#pragma once
// The default window icon, compiled in as raw RGBA pixels so nothing decodes it at run time.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace voro::webapp_gen {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // 8 bits per channel, rows top to bottom
};

// Decodes a PNG file of any colour type into RGBA. Throws std::runtime_error when it cannot.
RgbaImage read_png_rgba(const std::filesystem::path& path);

std::string default_icon_source(const RgbaImage& icon);

}  // namespace voro::webapp_gen
