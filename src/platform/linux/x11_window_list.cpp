#include "platform/linux/x11_window_list.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

#include "platform/linux/x11_window_identity.h"

namespace voro::platform::linux_adapter {
namespace {

// Topmost first. Without a window manager, every child of the root, on screen or not: `stacking_order` keeps what
// shows, the frontmost lookup asks only the windows it passes.
struct Stacking {
  std::vector<XWindow> windows;
  bool managed = false;
};

Stacking stacked_windows(X11Connection& x) {
  if (auto stacked =
          window_property_longs(x, x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW, kMostStackedWindows)) {
    return {std::vector<XWindow>(stacked->rbegin(), stacked->rend()), true};
  }
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  const Status queried = XQueryTree(x.display(), x.root(), &root, &parent, &children, &count);
  Stacking stacking;
  if (queried != 0 && children != nullptr) {
    for (unsigned int i = count; i > 0; --i) stacking.windows.push_back(children[i - 1]);
  }
  if (children != nullptr) XFree(children);
  (void)x.take_error_after_reply();
  return stacking;
}

bool viewable(X11Connection& x, XWindow window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(x.display(), window, &attributes) != 0 && !x.take_error_after_reply() &&
         attributes.map_state == IsViewable;
}

std::vector<XWindow> stacking_order(X11Connection& x) {
  auto stacking = stacked_windows(x);
  if (stacking.managed) return std::move(stacking.windows);
  // Without a window manager only what is on screen counts.
  std::erase_if(stacking.windows, [&x](XWindow window) { return !viewable(x, window); });
  return std::move(stacking.windows);
}

// Of the normal type, or of none given.
bool normal_type(X11Connection& x, XWindow window) {
  const auto types = window_property_longs(x, window, x.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 16);
  return !types || types->empty() || static_cast<XAtom>((*types)[0]) == x.atom("_NET_WM_WINDOW_TYPE_NORMAL");
}

std::int32_t layer_of(X11Connection& x, XWindow window) {
  return viewable(x, window) && normal_type(x, window) ? 0 : 1;
}

std::vector<WindowEntry> entries(X11Connection& x, const std::filesystem::path& proc_root) {
  std::vector<WindowEntry> list;
  for (const XWindow window : stacking_order(x)) {
    const auto identity = window_identity(x, window, proc_root);
    if (!identity || !identity->pid) continue;  // closed meanwhile, or no process to attribute it to
    list.push_back(WindowEntry{.owner_name = identity->app_name,
                               .window_name = identity->title,
                               .window_number = static_cast<std::int64_t>(window),
                               .owner_pid = *identity->pid,
                               .layer = layer_of(x, window)});
  }
  return list;
}

// What tells that a window's facts changed: its properties (title, process, class, type), whether it is on screen,
// moved, reparented or gone, and the input focus entering or leaving it or anything inside it (the server tells
// every window between the old focus and the new one, the front window included when the focus leaves it).
constexpr long kWindowEvents = PropertyChangeMask | StructureNotifyMask | FocusChangeMask;
// What tells that the front or the stacking changed: the root's properties (the active window, the stacking list),
// its children coming, going, showing, hiding and restacking, and the focus moving to or from no window, the
// pointer's window or the root itself, which no window below the root hears.
constexpr long kRootEvents = PropertyChangeMask | SubstructureNotifyMask | FocusChangeMask;

// Listens to `window` before its facts are read, so that a change right after the reading is heard. For a window
// closed meanwhile the server answers with an error, which the reading that follows takes as its own: it fails
// for the same reason. Never the root (a hostile active window may name it): its events are chosen once, for good.
void listen(X11Connection& x, XWindow window, std::vector<XWindow>& heard) {
  if (window == x.root() || std::ranges::find(heard, window) != heard.end()) return;
  XSelectInput(x.display(), window, kWindowEvents);
  heard.push_back(window);
}

// The first window of `pid` with layer 0 in the stacking order: the one `entries` would list first. Each window
// above it costs one round trip (a wake-up), the question that rules most out first: whether it is on screen (a
// display without a window manager lists every hidden window a toolkit keeps), then whose it is (the one in front
// is known), then its type. Every window asked is listened to: a change of any of them may change the answer.
std::optional<XWindow> first_window_of(X11Connection& x, std::int32_t pid, XWindow front, std::vector<XWindow>& heard) {
  for (const XWindow window : stacked_windows(x).windows) {
    listen(x, window, heard);
    if (!viewable(x, window)) continue;
    if (window != front && window_pid(x, window) != pid) continue;
    if (normal_type(x, window)) return window;
  }
  return std::nullopt;
}

}  // namespace

X11Connection* X11WindowList::connection() {
  if (!connection_) {
    auto opened = X11Connection::open();
    if (!opened) return nullptr;
    connection_.emplace(std::move(opened.value()));
    XSelectInput(connection_->display(), connection_->root(), kRootEvents);
  }
  return &*connection_;
}

void X11WindowList::take_events(X11Connection& x) {
  // XPending reads what the socket holds without waiting: no round trip.
  while (XPending(x.display()) > 0) {
    XEvent event;
    XNextEvent(x.display(), &event);
    front_.reset();
  }
}

std::vector<WindowEntry> X11WindowList::window_list() {
  const std::lock_guard lock(mutex_);
  auto* x = connection();
  if (x == nullptr) return {};
  take_events(*x);  // else they would pile up while nobody asks for the frontmost window
  return entries(*x, proc_root_);
}

std::optional<FrontmostWindow> X11WindowList::frontmost_window() {
  const std::lock_guard lock(mutex_);
  auto* x = connection();
  if (x == nullptr) return std::nullopt;
  take_events(*x);
  if (!front_ || !front_->settled) front_ = look_up(*x);
  return front_->answer;
}

std::uint64_t X11WindowList::requests_made() {
  const std::lock_guard lock(mutex_);
  return connection_ ? XNextRequest(connection_->display()) - 1 : 0;
}

X11WindowList::Front X11WindowList::look_up(X11Connection& x) {
  Front found;
  auto front = active_window(x);
  std::optional<XWindow> focus;
  if (!front) {
    focus = input_focus(x);
    front = focused_top_level(x, *focus);
  }
  std::vector<XWindow> heard;
  if (front) found.answer = describe(x, *front, heard);
  hear_only(x, std::move(heard));
  // The focus may have left the front window before it was listened to, a move no event would tell. Asked again
  // now that it is: a move after this is heard.
  found.settled = !focus || input_focus(x) == *focus;
  return found;
}

std::optional<FrontmostWindow> X11WindowList::describe(X11Connection& x, XWindow front, std::vector<XWindow>& heard) {
  listen(x, front, heard);
  const auto identity = window_identity(x, front, proc_root_);
  if (!identity) return std::nullopt;
  FrontmostWindow frontmost;
  frontmost.bundle_id = identity->bundle_id;
  frontmost.app_name = identity->app_name;
  frontmost.description = entries_.describe(program_names(x, front));
  if (!identity->pid) return frontmost;
  if (const auto window = first_window_of(x, *identity->pid, front, heard)) {
    frontmost.window_id = static_cast<std::int64_t>(*window);
    frontmost.window_title = *window == front ? identity->title : window_title(x, *window);
  }
  return frontmost;
}

void X11WindowList::hear_only(X11Connection& x, std::vector<XWindow> heard) {
  bool dropped = false;
  for (const XWindow window : heard_) {
    if (std::ranges::find(heard, window) != heard.end()) continue;
    XSelectInput(x.display(), window, NoEventMask);
    dropped = true;
  }
  // A window closed since answers with an error, taken here rather than by whichever request comes next.
  if (dropped) (void)x.take_error();
  heard_ = std::move(heard);
}

}  // namespace voro::platform::linux_adapter
