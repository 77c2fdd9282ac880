#pragma once
// A window of a client of its own on the test's X server that takes the focus and writes down the keys it receives
// ("^a" for Ctrl+A), as the program a paste or a plan's keys go to would receive them. Include it after other
// headers: Xlib's macros (None, Bool, Status) would clash with names in them.

#include <poll.h>

#include <chrono>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace voro::testing {

class KeyWindow {
 public:
  KeyWindow() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask);
    XMapWindow(display_, window_);
    XEvent event;
    do XNextEvent(display_, &event);
    while (event.type != MapNotify);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  ~KeyWindow() {
    if (display_) XCloseDisplay(display_);
  }

  // The keys received until `expected` is complete or a generous deadline passes.
  std::string wait_for(const std::string& expected) {
    std::string typed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (typed.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
      if (!XPending(display_)) {
        pollfd ready{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&ready, 1, 100);
        continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != KeyPress) continue;
      char text[8] = {};
      KeySym keysym = 0;
      XKeyEvent plain = event.xkey;
      plain.state &= ~static_cast<unsigned>(ControlMask);
      if (XLookupString(&plain, text, sizeof text, &keysym, nullptr) == 1) {
        if (event.xkey.state & ControlMask) typed += '^';
        typed += text[0];
      }
    }
    return typed;
  }
  bool ready() const { return display_ != nullptr; }

 private:
  Display* display_;
  Window window_ = 0;
};

}  // namespace voro::testing
