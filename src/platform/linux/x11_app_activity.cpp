#include "platform/linux/x11_app_activity.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/linux/x11_window_identity.h"

namespace voro::platform::linux_adapter {
namespace {

// More clients than any desktop shows at once; a longer list is cut here.
constexpr long kMaxClients = 4096;

std::vector<XWindow> client_list(X11Connection& x) {
  const auto items = window_property_longs(x, x.root(), x.atom("_NET_CLIENT_LIST"), XA_WINDOW, kMaxClients);
  std::vector<XWindow> windows;
  if (!items) return windows;
  for (const long item : *items) windows.push_back(static_cast<XWindow>(item));
  return windows;
}

}  // namespace

std::vector<XWindow> new_client_windows(const std::set<XWindow>& previous, const std::vector<XWindow>& current) {
  std::vector<XWindow> added;
  for (const XWindow window : current) {
    if (!previous.contains(window)) added.push_back(window);
  }
  return added;
}

X11AppActivityWatcher::~X11AppActivityWatcher() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    (void)!write(stop_fd_, &one, sizeof one);
    thread_.join();
  }
  if (stop_fd_ >= 0) close(stop_fd_);
}

Result<void, std::string> X11AppActivityWatcher::start(std::function<void(const AppNotice&)> on_notice) {
  if (thread_.joinable()) return err(std::string("the application watcher is already running"));
  auto x = X11Connection::open();
  if (!x) return err(std::move(x.error()));
  stop_fd_ = eventfd(0, EFD_CLOEXEC);
  if (stop_fd_ < 0) return err(std::string("cannot create the watcher's stop signal"));
  XSelectInput(x->display(), x->root(), PropertyChangeMask);
  if (auto failed = x->take_error()) return err(std::move(*failed));
  thread_ = std::thread(&X11AppActivityWatcher::run, this, std::move(x.value()), std::move(on_notice));
  return {};
}

void X11AppActivityWatcher::run(X11Connection x, std::function<void(const AppNotice&)> on_notice) {
  Display* display = x.display();
  const XAtom active = x.atom("_NET_ACTIVE_WINDOW");
  const XAtom clients = x.atom("_NET_CLIENT_LIST");
  const auto report = [&](AppNotice::Kind kind, XWindow window) {
    const auto identity = window_identity(x, window);
    if (identity && !identity->bundle_id.empty()) on_notice(AppNotice{kind, identity->bundle_id});
  };
  const auto known_list = client_list(x);
  std::set<XWindow> known(known_list.begin(), known_list.end());
  pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop_fd_, POLLIN, 0}};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != PropertyNotify) continue;
      if (event.xproperty.atom == active) {
        if (const auto front = frontmost_top_level(x)) report(AppNotice::Kind::Activated, *front);
      } else if (event.xproperty.atom == clients) {
        const auto current = client_list(x);
        for (const XWindow window : new_client_windows(known, current)) report(AppNotice::Kind::Launched, window);
        known = std::set<XWindow>(current.begin(), current.end());
      }
    }
    if (poll(waits, 2, -1) < 0 && errno != EINTR) return;
    if ((waits[1].revents & POLLIN) != 0) return;
    if ((waits[0].revents & (POLLERR | POLLHUP)) != 0) return;
  }
}

std::optional<std::string> X11FrontmostTitle::operator()() {
  std::lock_guard lock(mutex_);
  if (!connection_ && !unavailable_) {
    auto opened = X11Connection::open();
    if (opened) {
      connection_.emplace(std::move(opened.value()));
    } else {
      unavailable_ = true;
    }
  }
  if (!connection_) return std::nullopt;
  const auto front = frontmost_top_level(*connection_);
  if (!front) return std::nullopt;
  const auto identity = window_identity(*connection_, *front);
  if (!identity) return std::nullopt;
  return identity->title;
}

}  // namespace voro::platform::linux_adapter
