#include "platform/linux/x11_connection.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "base/log.h"

namespace voro::platform::linux_adapter {
namespace {

constexpr std::string_view kX11ConnectionLogTarget = "voro_desktop_lib::shell";

struct RecordedError {
  unsigned char error_code = 0;
  unsigned char request_code = 0;
};

// Our displays and the first error each has raised since it was last taken. Guarded by one mutex: the handler
// runs on whichever thread made the failing call.
struct OwnDisplays {
  std::mutex mutex;
  std::unordered_map<Display*, std::optional<RecordedError>> errors;
  XErrorHandler previous = nullptr;
};

OwnDisplays& own_displays() {
  static OwnDisplays displays;
  return displays;
}

int handle_error(Display* display, XErrorEvent* event) {
  XErrorHandler previous = nullptr;
  {
    auto& own = own_displays();
    const std::scoped_lock lock(own.mutex);
    if (const auto found = own.errors.find(display); found != own.errors.end()) {
      if (!found->second) found->second = RecordedError{event->error_code, event->request_code};
      return 0;
    }
    previous = own.previous;
  }
  // Not one of ours: whoever handled it before us still does (Xlib's default ends the process, as it would have).
  return previous ? previous(display, event) : 0;
}

// The X server went away (it ended, or closed our connection): nothing on the screen can go on, and the process
// ends, as with Xlib's own handler, but with _exit(): Xlib's calls exit(), and the threads that each hold a display
// lose them together, so two of them would run the exit handlers at once and free the same memory twice. The
// toolkit's handler ends the process the same way.
[[noreturn]] int handle_lost_display(Display*) {
  log::error(kX11ConnectionLogTarget, "the connection to the X display was lost; the program ends");
  ::_exit(1);
}

std::string error_text(Display* display, const RecordedError& error) {
  char text[256] = {};
  XGetErrorText(display, error.error_code, text, sizeof(text));
  return fmt::format("{} (request {})", text, error.request_code);
}

}  // namespace

void install_x11_error_handler() {
  auto& own = own_displays();
  const std::scoped_lock lock(own.mutex);
  // Whoever installed a handler after us (the toolkit does, around its own error traps) is chained to from now on.
  if (const XErrorHandler replaced = XSetErrorHandler(handle_error); replaced != handle_error) {
    own.previous = replaced;
  }
  XSetIOErrorHandler(handle_lost_display);
}

Result<X11Connection, std::string> X11Connection::open() {
  install_x11_error_handler();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return err(std::string(kNoDisplayError));
  auto& own = own_displays();
  const std::scoped_lock lock(own.mutex);
  own.errors[display] = std::nullopt;
  return X11Connection(display);
}

X11Connection::X11Connection(X11Connection&& other) noexcept
    : display_(std::exchange(other.display_, nullptr)), atoms_(std::move(other.atoms_)) {}

X11Connection& X11Connection::operator=(X11Connection&& other) noexcept {
  if (this != &other) {
    close();
    display_ = std::exchange(other.display_, nullptr);
    atoms_ = std::move(other.atoms_);
  }
  return *this;
}

X11Connection::~X11Connection() { close(); }

void X11Connection::close() {
  if (display_ == nullptr) return;
  // Errors of requests still in flight arrive while the display is in our set, so they never reach the default.
  // It leaves the set before it is closed: another thread may open a display at the same address right after.
  XSync(display_, False);
  {
    auto& own = own_displays();
    const std::scoped_lock lock(own.mutex);
    own.errors.erase(display_);
  }
  XCloseDisplay(std::exchange(display_, nullptr));
}

XWindow X11Connection::root() const { return DefaultRootWindow(display_); }

XAtom X11Connection::atom(const char* name) const {
  const std::string_view key(name);
  if (const auto known = atoms_.find(key); known != atoms_.end()) return known->second;
  const XAtom interned = XInternAtom(display_, name, False);
  atoms_.emplace(key, interned);
  return interned;
}

std::optional<std::string> X11Connection::take_error() {
  XSync(display_, False);
  return take_error_after_reply();
}

std::optional<std::string> X11Connection::take_error_after_reply() {
  std::optional<RecordedError> recorded;
  {
    auto& own = own_displays();
    const std::scoped_lock lock(own.mutex);
    recorded = std::exchange(own.errors[display_], std::nullopt);
  }
  if (!recorded) return std::nullopt;
  return error_text(display_, *recorded);
}

}  // namespace voro::platform::linux_adapter
