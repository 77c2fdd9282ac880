#pragma once
// A private X server of a given size whose screen shows lines of text in the server's default font, black on
// white, as a mail or chat window would: the screen-picture benchmarks grab, shrink, encode and read it.

#include <X11/Xlib.h>
// Nothing here uses Xlib's None, Bool or Status: without them, the headers read after this one (and in a batch, the
// other sources) keep the enumerators of those names.
#undef None
#undef Bool
#undef Status

#include <string>

#include "support/desktop_session.h"

namespace voro::bench {

class PaintedScreen {
 public:
  PaintedScreen(int width, int height)
      : session_(std::to_string(width) + "x" + std::to_string(height) + "x24") {
    if (session_.ready()) painted_ = paint(width, height);
  }
  bool ready() const { return painted_; }

 private:
  static bool paint(int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const Window root = DefaultRootWindow(display);
    GC gc = XCreateGC(display, root, 0, nullptr);
    XSetForeground(display, gc, WhitePixel(display, DefaultScreen(display)));
    XFillRectangle(display, root, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSetForeground(display, gc, BlackPixel(display, DefaultScreen(display)));
    const std::string line =
        "Hi Dana, thanks for the call today. The renewal quote for 120 seats follows by Friday; "
        "let me know if legal needs the security review before then. ";
    for (int y = 16, n = 0; y < height; y += 16, ++n) {
      const std::string text = std::to_string(n) + ". " + line + line;
      XDrawString(display, root, gc, 8, y, text.data(), static_cast<int>(text.size()));
    }
    XSync(display, False);
    XFreeGC(display, gc);
    XCloseDisplay(display);
    return true;
  }

  testing::DesktopSession session_;
  bool painted_ = false;
};

}  // namespace voro::bench
