#include "platform/linux/x11_screen_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "platform/linux/x11_connection.h"

namespace voro::platform::linux_adapter {
namespace {

struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
struct ScreenResourcesDeleter {
  void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};

std::optional<ScreenRect> crtc_rect(Display* display, XRRScreenResources* resources, RRCrtc crtc) {
  if (crtc == None) return std::nullopt;
  XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, crtc);
  if (info == nullptr) return std::nullopt;
  std::optional<ScreenRect> rect;
  if (info->width > 0 && info->height > 0) {
    rect = ScreenRect{info->x, info->y, static_cast<std::int32_t>(info->width), static_cast<std::int32_t>(info->height)};
  }
  XRRFreeCrtcInfo(info);
  return rect;
}

std::optional<ScreenRect> output_rect(Display* display, XRRScreenResources* resources, RROutput output) {
  XRROutputInfo* info = XRRGetOutputInfo(display, resources, output);
  if (info == nullptr) return std::nullopt;
  const auto rect = info->connection == RR_Connected ? crtc_rect(display, resources, info->crtc) : std::nullopt;
  XRRFreeOutputInfo(info);
  return rect;
}

std::optional<ScreenRect> randr_primary(X11Connection& x) {
  int event_base = 0;
  int error_base = 0;
  if (!XRRQueryExtension(x.display(), &event_base, &error_base)) return std::nullopt;
  std::unique_ptr<XRRScreenResources, ScreenResourcesDeleter> resources(
      XRRGetScreenResourcesCurrent(x.display(), x.root()));
  if (!resources) return std::nullopt;
  if (const RROutput primary = XRRGetOutputPrimary(x.display(), x.root()); primary != None) {
    if (auto rect = output_rect(x.display(), resources.get(), primary)) return rect;
  }
  for (int i = 0; i < resources->noutput; ++i) {
    if (auto rect = output_rect(x.display(), resources.get(), resources->outputs[i])) return rect;
  }
  // Xvfb reports its screen as a CRTC without a connected output.
  for (int i = 0; i < resources->ncrtc; ++i) {
    if (auto rect = crtc_rect(x.display(), resources.get(), resources->crtcs[i])) return rect;
  }
  return std::nullopt;
}

ScreenRect root_rect(X11Connection& x) {
  const int screen = DefaultScreen(x.display());
  return ScreenRect{0, 0, DisplayWidth(x.display(), screen), DisplayHeight(x.display(), screen)};
}

// The position of the lowest set bit of a colour mask and the mask's width, to read any TrueColor layout.
struct Channel {
  unsigned long mask = 0;
  int shift = 0;
  int bits = 0;
  explicit Channel(unsigned long m) : mask(m) {
    while (shift < 64 && ((m >> shift) & 1UL) == 0) ++shift;
    while (shift + bits < 64 && ((m >> (shift + bits)) & 1UL) != 0) ++bits;
  }
  std::uint8_t read(unsigned long pixel) const {
    if (bits == 0) return 0;
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>(bits >= 8 ? value >> (bits - 8) : value * 255 / ((1UL << bits) - 1));
  }
};

RgbImage to_rgb(XImage* image) {
  RgbImage out;
  out.width = image->width;
  out.height = image->height;
  out.pixels.resize(out.stride() * static_cast<std::size_t>(out.height));
  const Channel red(image->red_mask);
  const Channel green(image->green_mask);
  const Channel blue(image->blue_mask);
  const bool fast = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                    image->blue_mask == 0xff && image->byte_order == LSBFirst;
  for (int y = 0; y < image->height; ++y) {
    std::uint8_t* target = out.pixels.data() + static_cast<std::size_t>(y) * out.stride();
    if (fast) {
      const auto* row = reinterpret_cast<const std::uint8_t*>(image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line);
      for (int x = 0; x < image->width; ++x, row += 4, target += 3) {
        target[0] = row[2];
        target[1] = row[1];
        target[2] = row[0];
      }
      continue;
    }
    for (int x = 0; x < image->width; ++x, target += 3) {
      const unsigned long pixel = XGetPixel(image, x, y);
      target[0] = red.read(pixel);
      target[1] = green.read(pixel);
      target[2] = blue.read(pixel);
    }
  }
  return out;
}

// Blends the cursor image (premultiplied ARGB) over the picture where it overlaps `rect`.
void draw_pointer(X11Connection& x, const ScreenRect& rect, RgbImage& picture) {
  int event_base = 0;
  int error_base = 0;
  if (!XFixesQueryExtension(x.display(), &event_base, &error_base)) return;
  XFixesCursorImage* cursor = XFixesGetCursorImage(x.display());
  if (cursor == nullptr) return;
  const int left = cursor->x - cursor->xhot - rect.x;
  const int top = cursor->y - cursor->yhot - rect.y;
  for (int cy = 0; cy < cursor->height; ++cy) {
    const int py = top + cy;
    if (py < 0 || py >= picture.height) continue;
    for (int cx = 0; cx < cursor->width; ++cx) {
      const int px = left + cx;
      if (px < 0 || px >= picture.width) continue;
      const unsigned long argb = cursor->pixels[cy * cursor->width + cx];
      const unsigned alpha = (argb >> 24) & 0xff;
      if (alpha == 0) continue;
      std::uint8_t* target = picture.pixels.data() + static_cast<std::size_t>(py) * picture.stride() + static_cast<std::size_t>(px) * 3;
      const unsigned source[3] = {static_cast<unsigned>((argb >> 16) & 0xff), static_cast<unsigned>((argb >> 8) & 0xff),
                                  static_cast<unsigned>(argb & 0xff)};
      for (int c = 0; c < 3; ++c) {
        target[c] = static_cast<std::uint8_t>(std::min(255U, source[c] + target[c] * (255 - alpha) / 255));
      }
    }
  }
  XFree(cursor);
}

// The RandR and XFixes client libraries keep process-wide per-display records that are not safe to use from two
// threads at once (two concurrent grabs corrupted the heap), so screen reads take turns.
std::mutex& screen_reads() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

bool screen_capture_granted() { return X11Connection::open().ok(); }

bool X11ScreenCapture::available() { return screen_capture_granted(); }

Result<ScreenRect, std::string> X11ScreenCapture::primary_output() {
  const std::scoped_lock turn(screen_reads());
  auto x = X11Connection::open();
  if (!x) return err(std::move(x.error()));
  auto rect = randr_primary(*x);
  if (auto failed = x->take_error()) return err(std::move(*failed));
  return rect.value_or(root_rect(*x));
}

Result<ScreenRect, std::string> X11ScreenCapture::window_rect(std::int64_t window_number) {
  const std::scoped_lock turn(screen_reads());
  auto x = X11Connection::open();
  if (!x) return err(std::move(x.error()));
  const auto window = static_cast<Window>(window_number);
  XWindowAttributes attributes;
  const Status read = XGetWindowAttributes(x->display(), window, &attributes);
  int left = 0;
  int top = 0;
  Window child = None;
  XTranslateCoordinates(x->display(), window, x->root(), 0, 0, &left, &top, &child);
  if (auto failed = x->take_error()) return err(std::move(*failed));
  if (read == 0) return err(std::string("the window is gone"));
  const ScreenRect screen = root_rect(*x);
  const int x0 = std::max(left, 0);
  const int y0 = std::max(top, 0);
  const int x1 = std::min(left + attributes.width, screen.width);
  const int y1 = std::min(top + attributes.height, screen.height);
  if (x1 <= x0 || y1 <= y0) return err(std::string("the window is not on the screen"));
  return ScreenRect{x0, y0, x1 - x0, y1 - y0};
}

Result<RgbImage, std::string> X11ScreenCapture::grab(const ScreenRect& rect, PointerInCapture pointer) {
  const std::scoped_lock turn(screen_reads());
  auto x = X11Connection::open();
  if (!x) return err(std::move(x.error()));
  const ScreenRect screen = root_rect(*x);
  const bool inside = rect.width > 0 && rect.height > 0 && rect.x >= 0 && rect.y >= 0 &&
                      rect.x + rect.width <= screen.width && rect.y + rect.height <= screen.height;
  if (!inside) {
    return err(fmt::format("the rectangle {}x{}+{}+{} is not on the screen", rect.width, rect.height, rect.x, rect.y));
  }
  std::unique_ptr<XImage, ImageDeleter> image(XGetImage(x->display(), x->root(), rect.x, rect.y,
                                                        static_cast<unsigned>(rect.width),
                                                        static_cast<unsigned>(rect.height), AllPlanes, ZPixmap));
  if (auto failed = x->take_error()) return err(std::move(*failed));
  if (!image) return err(std::string("the screen could not be read"));
  RgbImage picture = to_rgb(image.get());
  if (pointer == PointerInCapture::Drawn) {
    draw_pointer(*x, rect, picture);
    (void)x->take_error();  // a pointer that cannot be read leaves the picture without it
  }
  return picture;
}

}  // namespace voro::platform::linux_adapter
