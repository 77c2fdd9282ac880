#pragma once
// A connection of our own to the X server, and the process-wide X error handling every such connection relies on.
//
// Xlib's error handler is process-wide and its default ends the process (a BadWindow for a window that closed a
// moment ago would be enough); the toolkit installs its own for its display. Our handler chains to the one it
// replaced for every display that is not one of ours, and records errors on ours, so that the call that caused
// one fails with its text instead.
//
//   auto x = X11Connection::open();                         // Result<X11Connection, std::string>
//   if (!x) return err(x.error());                          // "cannot open display"
//   XGetWindowAttributes(x->display(), window, &attributes);
//   if (auto failed = x->take_error()) return err(*failed); // "BadWindow (invalid Window parameter)"
//
// A connection belongs to one thread at a time; connections on different threads are independent. The headers keep
// Xlib's macros (None, Bool, Status, ...) out of their includers; XWindow and XAtom are Xlib's Window and Atom.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

typedef struct _XDisplay Display;  // NOLINT: Xlib's own declaration, repeated

namespace voro::platform::linux_adapter {

using XWindow = unsigned long;
using XAtom = unsigned long;

inline constexpr std::string_view kNoDisplayError = "cannot open display";

class X11Connection {
 public:
  // Opens the display named by DISPLAY; installs the error handler first, once per process.
  static Result<X11Connection, std::string> open();

  X11Connection(X11Connection&& other) noexcept;
  X11Connection& operator=(X11Connection&& other) noexcept;
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;
  ~X11Connection();

  Display* display() const { return display_; }
  XWindow root() const;

  // Waits until the server has handled every request sent so far, then answers the first X error they raised
  // (and forgets it): its text as the server's error database words it, or none.
  std::optional<std::string> take_error();
  // The same without the wait, for use right after a request that waited for its reply: the server answers
  // requests in order, so every error they raised has arrived by then. Saves a round trip (a wake-up) per request.
  std::optional<std::string> take_error_after_reply();

  // An atom by name, created when missing. Asked of the server once per name: atoms never change while the
  // connection lives.
  XAtom atom(const char* name) const;

 private:
  explicit X11Connection(Display* display) : display_(display) {}
  void close();

  Display* display_ = nullptr;
  mutable std::map<std::string, XAtom, std::less<>> atoms_;
};

// Puts our handler in front of the current one (in the program, the toolkit's, whose display opens first); a
// handler installed after ours is chained to from then on. A display lost (the X server gone) ends the process at
// once, whichever threads lose theirs. open() calls it.
void install_x11_error_handler();

}  // namespace voro::platform::linux_adapter
