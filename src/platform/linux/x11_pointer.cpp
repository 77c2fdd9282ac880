#include "platform/linux/x11_pointer.h"

#include <X11/Xlib.h>

namespace voro::platform::linux_adapter {

X11Pointer::X11Pointer(double scale_factor)
    : display_(XOpenDisplay(nullptr)), scale_factor_(scale_factor > 0 ? scale_factor : 1.0) {}

X11Pointer::~X11Pointer() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

std::optional<X11Pointer::Query> X11Pointer::query() {
  std::lock_guard lock(mutex_);
  if (display_ == nullptr) return std::nullopt;
  Window root = 0;
  Window child = 0;
  Query answer;
  int window_x = 0;
  int window_y = 0;
  if (XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &answer.root_x, &answer.root_y, &window_x,
                    &window_y, &answer.mask) == 0) {
    return std::nullopt;  // the pointer is on another screen
  }
  return answer;
}

std::optional<PointerLocation> X11Pointer::location() {
  const auto answer = query();
  if (!answer) return std::nullopt;
  return PointerLocation{answer->root_x / scale_factor_, answer->root_y / scale_factor_};
}

bool X11Pointer::primary_button_down() {
  const auto answer = query();
  return answer && (answer->mask & Button1Mask) != 0;
}

}  // namespace voro::platform::linux_adapter
