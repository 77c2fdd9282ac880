#include "platform/image.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace voro::platform {
namespace {

bool consistent(const RgbImage& image) {
  return image.width > 0 && image.height > 0 && image.pixels.size() == image.stride() * static_cast<std::size_t>(image.height);
}

void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpeg_fail(j_common_ptr info) {
  auto* failure = reinterpret_cast<JpegFailure*>(info->err);
  (*info->err->format_message)(info, failure->message);
  std::longjmp(failure->jump, 1);
}

}  // namespace

RgbImage shrink_to_fit(const RgbImage& image, std::int32_t max_side) {
  const std::int32_t longer = std::max(image.width, image.height);
  if (!consistent(image) || max_side <= 0 || longer <= max_side) return image;
  const double scale = static_cast<double>(max_side) / longer;
  RgbImage out;
  out.width = std::max(1, static_cast<std::int32_t>(image.width * scale + 0.5));
  out.height = std::max(1, static_cast<std::int32_t>(image.height * scale + 0.5));
  out.pixels.resize(out.stride() * static_cast<std::size_t>(out.height));
  // Area averaging: every target pixel is the mean of the block of source pixels that maps onto it.
  for (std::int32_t y = 0; y < out.height; ++y) {
    const std::int32_t y0 = static_cast<std::int32_t>(static_cast<std::int64_t>(y) * image.height / out.height);
    const std::int32_t y1 =
        std::max(y0 + 1, static_cast<std::int32_t>(static_cast<std::int64_t>(y + 1) * image.height / out.height));
    for (std::int32_t x = 0; x < out.width; ++x) {
      const std::int32_t x0 = static_cast<std::int32_t>(static_cast<std::int64_t>(x) * image.width / out.width);
      const std::int32_t x1 =
          std::max(x0 + 1, static_cast<std::int32_t>(static_cast<std::int64_t>(x + 1) * image.width / out.width));
      std::uint64_t sum[3] = {0, 0, 0};
      for (std::int32_t sy = y0; sy < y1; ++sy) {
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(sy) * image.stride();
        for (std::int32_t sx = x0; sx < x1; ++sx) {
          const std::uint8_t* pixel = row + static_cast<std::size_t>(sx) * 3;
          sum[0] += pixel[0];
          sum[1] += pixel[1];
          sum[2] += pixel[2];
        }
      }
      const auto count = static_cast<std::uint64_t>(y1 - y0) * static_cast<std::uint64_t>(x1 - x0);
      std::uint8_t* target = out.pixels.data() + static_cast<std::size_t>(y) * out.stride() + static_cast<std::size_t>(x) * 3;
      for (int c = 0; c < 3; ++c) target[c] = static_cast<std::uint8_t>(sum[c] / count);
    }
  }
  return out;
}

Result<std::string, std::string> encode_png(const RgbImage& image) {
  if (!consistent(image)) return err(std::string("png: empty image"));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return err(std::string("png: cannot create the encoder"));
  png_infop info = png_create_info_struct(png);
  std::string out;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info == nullptr ? nullptr : &info);
    return err(std::string("png: encoding failed"));
  }
  png_set_write_fn(png, &out, append_png_bytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Screen text compresses well at a low level; the higher ones cost far more time than they save bytes.
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  for (std::int32_t y = 0; y < image.height; ++y) {
    png_write_row(png, image.pixels.data() + static_cast<std::size_t>(y) * image.stride());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Result<std::string, std::string> encode_jpeg(const RgbImage& image, int quality) {
  if (!consistent(image)) return err(std::string("jpeg: empty image"));
  jpeg_compress_struct info{};
  JpegFailure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpeg_fail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return err("jpeg: " + std::string(failure.message));
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.pixels.data() + static_cast<std::size_t>(info.next_scanline) * image.stride());
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

}  // namespace voro::platform
