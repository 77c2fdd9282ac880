#include "platform/linux/x11_pointer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace voro::platform::linux_adapter {
namespace {

std::optional<int> input_extension_opcode(Display* display) {
  int opcode = 0;
  int first_event = 0;
  int first_error = 0;
  if (XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error) == 0) return std::nullopt;
  // 2.1 is the first version that hears raw motion while another client holds a grab (a drag, a menu).
  int major = 2;
  int minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2) return std::nullopt;
  return opcode;
}

}  // namespace

X11Pointer::X11Pointer(ScaleFactor scale_factor)
    : display_(XOpenDisplay(nullptr)), scale_factor_(std::move(scale_factor)) {
  if (display_ == nullptr) return;
  auto motion = X11Connection::open();
  if (!motion) return;
  const auto opcode = input_extension_opcode(motion->display());
  wake_fd_ = opcode ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
  if (wake_fd_ < 0) return;
  input_opcode_ = *opcode;
  motion_ = std::move(*motion);
}

X11Pointer::~X11Pointer() {
  if (wake_fd_ >= 0) ::close(wake_fd_);
  if (display_ != nullptr) XCloseDisplay(display_);
}

std::optional<X11Pointer::Query> X11Pointer::query(Display* display) {
  Window root = 0;
  Window child = 0;
  Query answer;
  int window_x = 0;
  int window_y = 0;
  if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &answer.root_x, &answer.root_y, &window_x,
                    &window_y, &answer.mask) == 0) {
    return std::nullopt;
  }
  answer.window = child != 0 ? child : root;
  return answer;
}

PointerLocation X11Pointer::scaled(const Query& answer) const {
  const double asked = scale_factor_ ? scale_factor_() : 1.0;
  const double scale = asked > 0 ? asked : 1.0;
  return PointerLocation{answer.root_x / scale, answer.root_y / scale};
}

std::optional<X11Pointer::Query> X11Pointer::read() {
  std::lock_guard lock(mutex_);
  if (display_ == nullptr) return std::nullopt;
  return query(display_);
}

std::optional<PointerLocation> X11Pointer::location() {
  const auto answer = read();
  if (!answer) return std::nullopt;
  return scaled(*answer);
}

bool X11Pointer::primary_button_down() {
  const auto answer = read();
  return answer && (answer->mask & Button1Mask) != 0;
}

void X11Pointer::listen_for_motion(XWindow window, bool on) {
  Display* display = motion_->display();
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  if (on) XISetMask(bits, XI_RawMotion);
  XIEventMask mask{XIAllMasterDevices, on ? static_cast<int>(sizeof bits) : 0, bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  // The server tells the window's leave to every client that asks, besides its owner: it comes when the pointer is
  // placed elsewhere, and as well when the window closes or another one opens over the pointer. From the root, it
  // comes when the pointer goes into any window.
  XSelectInput(display, window, on ? LeaveWindowMask : NoEventMask);
}

bool X11Pointer::drain_motion() {
  Display* display = motion_->display();
  bool moved = false;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    moved = moved || event.type == LeaveNotify ||
            (event.xcookie.type == GenericEvent && event.xcookie.extension == input_opcode_ &&
             event.xcookie.evtype == XI_RawMotion);
  }
  return moved;
}

bool X11Pointer::wait_for_motion(const PointerLocation& from, std::chrono::milliseconds timeout) {
  if (!motion_) return false;
  std::lock_guard lock(motion_mutex_);
  Display* display = motion_->display();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Listening only while waiting keeps the server from queueing motion nobody reads. Motion left over from an
  // earlier wait is dropped; a move made since the caller's read shows in where the pointer is now, asked after
  // the selection so that no move falls between the two, and so does a window that opened or closed under it.
  drain_motion();
  const auto before = query(display);
  const XWindow window = before ? before->window : DefaultRootWindow(display);
  listen_for_motion(window, true);
  const auto now = query(display);
  // A window that closed before it was listened to, or before the last wait stopped listening to it, is an error
  // here and no fault: the pointer is in another window now.
  static_cast<void>(motion_->take_error_after_reply());
  bool moved = now && (scaled(*now) != from || now->window != window);
  while (!moved) {
    moved = drain_motion();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (moved || left.count() <= 0) break;
    pollfd ready[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    ::poll(ready, 2, static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30)));
    std::uint64_t count = 0;
    if ((ready[1].revents & POLLIN) != 0 && ::read(wake_fd_, &count, sizeof count) > 0) moved = true;
  }
  listen_for_motion(window, false);
  XFlush(display);
  return moved;
}

void X11Pointer::wake() {
  if (wake_fd_ < 0) return;
  const std::uint64_t one = 1;
  static_cast<void>(::write(wake_fd_, &one, sizeof one));
}

}  // namespace voro::platform::linux_adapter
