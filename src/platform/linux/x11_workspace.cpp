#include "platform/linux/x11_workspace.h"

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/linux/x11_window_identity.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace voro::platform::linux_adapter {
namespace {

constexpr int kIconSide = 32;
// No icon needs more: a hostile window cannot make us read tens of megabytes.
constexpr long kMaxIconItems = 1L << 20;

// The windows front to back: the window manager's stacking list, else the root's mapped children.
std::vector<Window> windows_front_to_back(X11Connection& x) {
  std::vector<Window> windows;
  if (auto stacked =
          window_property_longs(x, x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW, kMostStackedWindows)) {
    for (const long window : *stacked) windows.push_back(static_cast<Window>(window));
  } else {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x.display(), x.root(), &root, &parent, &children, &count) != 0 && children != nullptr) {
      for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x.display(), children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable && attributes.c_class == InputOutput) {
          windows.push_back(children[i]);
        }
      }
    }
    if (children != nullptr) XFree(children);
    static_cast<void>(x.take_error());
  }
  return {windows.rbegin(), windows.rend()};
}

bool has_window_manager(X11Connection& x) {
  const auto check = window_property_longs(x, x.root(), x.atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 1);
  return check && !check->empty() && (*check)[0] != None;
}

}  // namespace

std::optional<std::string> icon_png(const std::vector<long>& net_wm_icon) {
  // The image whose larger side is nearest 32, a larger one winning a tie.
  std::size_t best = 0;
  long best_width = 0;
  long best_height = 0;
  long best_distance = -1;
  for (std::size_t at = 0; at + 2 <= net_wm_icon.size();) {
    const long width = net_wm_icon[at];
    const long height = net_wm_icon[at + 1];
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 ||
        static_cast<std::size_t>(width * height) > net_wm_icon.size() - at - 2) {
      break;
    }
    const long side = std::max(width, height);
    const long distance = std::labs(side - kIconSide) * 2 + (side < kIconSide ? 1 : 0);
    if (best_distance < 0 || distance < best_distance) {
      best = at + 2;
      best_width = width;
      best_height = height;
      best_distance = distance;
    }
    at += 2 + static_cast<std::size_t>(width * height);
  }
  if (best_distance < 0) return std::nullopt;
  std::vector<unsigned char> rgba(kIconSide * kIconSide * 4);
  for (int row = 0; row < kIconSide; ++row) {
    for (int column = 0; column < kIconSide; ++column) {
      const long source_row = row * best_height / kIconSide;
      const long source_column = column * best_width / kIconSide;
      const auto argb = static_cast<std::uint32_t>(net_wm_icon[best + static_cast<std::size_t>(source_row * best_width + source_column)]);
      unsigned char* pixel = &rgba[static_cast<std::size_t>((row * kIconSide + column) * 4)];
      pixel[0] = static_cast<unsigned char>(argb >> 16);
      pixel[1] = static_cast<unsigned char>(argb >> 8);
      pixel[2] = static_cast<unsigned char>(argb);
      pixel[3] = static_cast<unsigned char>(argb >> 24);
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kIconSide;
  image.height = kIconSide;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr) == 0) return std::nullopt;
  std::string png(size, '\0');
  if (png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr) == 0) return std::nullopt;
  png.resize(size);
  return png;
}

X11Connection* X11Workspace::connection() {
  if (!x_) {
    auto opened = X11Connection::open();
    if (!opened) return nullptr;
    x_.emplace(std::move(*opened));
  }
  return &*x_;
}

std::optional<XWindow> X11Workspace::topmost_window_of(X11Connection& x, const std::string& bundle_id) {
  for (const Window window : windows_front_to_back(x)) {
    const auto identity = window_identity(x, window);
    if (identity && identity->bundle_id == bundle_id) return window;
  }
  return std::nullopt;
}

std::optional<RunningApplication> X11Workspace::frontmost_application() {
  std::lock_guard lock(mutex_);
  X11Connection* x = connection();
  if (x == nullptr) return std::nullopt;
  const auto front = frontmost_top_level(*x);
  if (!front) return std::nullopt;
  const auto identity = window_identity(*x, *front);
  if (!identity) return std::nullopt;
  return RunningApplication{identity->pid.value_or(0), identity->bundle_id, identity->app_name,
                            entries_.describe(program_names(*x, *front)).categories};
}

bool X11Workspace::activate(const std::string& bundle_id) {
  std::lock_guard lock(mutex_);
  X11Connection* x = connection();
  if (x == nullptr) return false;
  const auto window = topmost_window_of(*x, bundle_id);
  if (!window) return false;
  Display* display = x->display();
  if (has_window_manager(*x)) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = *window;
    message.xclient.message_type = x->atom("_NET_ACTIVE_WINDOW");
    message.xclient.format = 32;
    message.xclient.data.l[0] = 2;  // asked for by the user's tools, as a pager would
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, x->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
  } else {
    XRaiseWindow(display, *window);
    XSetInputFocus(display, *window, RevertToParent, CurrentTime);
  }
  return !x->take_error().has_value();
}

AppIcon X11Workspace::icon(const RunningApplication& application) {
  std::lock_guard lock(mutex_);
  X11Connection* x = connection();
  if (x == nullptr) return {};
  const auto window = topmost_window_of(*x, application.bundle_id);
  if (!window) return {};
  const auto pixels = window_property_longs(*x, *window, x->atom("_NET_WM_ICON"), XA_CARDINAL, kMaxIconItems);
  auto png = pixels ? icon_png(*pixels) : std::nullopt;
  if (!png) return AppIcon{AppIcon::Kind::NotRendered, {}};
  return AppIcon{AppIcon::Kind::Png, std::move(*png)};
}

}  // namespace voro::platform::linux_adapter
