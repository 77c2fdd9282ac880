#include "webapp_gen/default_icon.h"

#include <cstring>
#include <stdexcept>

#include <fmt/format.h>
#include <png.h>

#include "webapp_gen/cpp_source.h"

namespace voro::webapp_gen {

RgbaImage read_png_rgba(const std::filesystem::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    throw std::runtime_error(fmt::format("cannot read the icon {}: {}", path.string(), image.message));
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaImage icon{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (png_image_finish_read(&image, nullptr, icon.pixels.data(), 0, nullptr) == 0) {
    throw std::runtime_error(fmt::format("cannot decode the icon {}: {}", path.string(), image.message));
  }
  return icon;
}

std::string default_icon_source(const RgbaImage& icon) {
  std::string out = generated_file_header("The default window icon as RGBA pixels.");
  out += "#include \"webapp/generated_tables.h\"\n\n";
  out += "namespace voro::webapp::generated {\nnamespace {\n\n";
  out += fmt::format("constexpr std::uint8_t kPixels[{}] = {{", icon.pixels.size());
  for (std::size_t i = 0; i < icon.pixels.size(); ++i) {
    out += fmt::format("{}{:#04x},", i % 16 == 0 ? "\n    " : " ", icon.pixels[i]);
  }
  out += "\n};\n\n}  // namespace\n\n";
  out += fmt::format("IconImage default_icon() {{ return {{{}u, {}u, kPixels}}; }}\n", icon.width, icon.height);
  out += "\n}  // namespace voro::webapp::generated\n";
  return out;
}

}  // namespace voro::webapp_gen
