#include "platform/linux/x11_window_identity.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <memory>

#include "base/app_paths.h"
#include "base/text.h"
#include "platform/linux/app_identity.h"

namespace voro::platform::linux_adapter {
namespace {

// Titles beyond this are cut: no window needs more to be named, and a hostile one cannot make us read megabytes.
constexpr long kMaxTitleBytes = 64 * 1024;
constexpr long kMaxClassBytes = 4 * 1024;

struct XFreeDeleter {
  void operator()(unsigned char* data) const { XFree(data); }
};

// The raw property: items, their format and count. None when missing, of another type, too long, or on an error.
struct RawProperty {
  std::unique_ptr<unsigned char, XFreeDeleter> data;
  int format = 0;
  unsigned long items = 0;
};

std::optional<RawProperty> read_property(X11Connection& x, Window window, Atom property, Atom type,
                                         long max_32bit_units) {
  Atom actual_type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(x.display(), window, property, 0, max_32bit_units, False, type,
                                        &actual_type, &format, &items, &remaining, &data);
  RawProperty raw{std::unique_ptr<unsigned char, XFreeDeleter>(data), format, items};
  if (x.take_error_after_reply() || status != Success || actual_type != type || data == nullptr) return std::nullopt;
  return raw;
}

std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  for (const char c : text) append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

struct WmClass {
  std::string instance;
  std::string klass;
};

// WM_CLASS is "instance\0class\0"; the class names the program.
WmClass wm_class_of(X11Connection& x, Window window) {
  const auto value = window_property_bytes(x, window, XA_WM_CLASS, XA_STRING, kMaxClassBytes);
  if (!value) return {};
  const std::string_view both(reinterpret_cast<const char*>(value->data()), value->size());
  const auto split = both.find('\0');
  if (split == std::string_view::npos) return {"", latin1_to_utf8(both)};
  std::string_view klass = both.substr(split + 1);
  if (const auto end = klass.find('\0'); end != std::string_view::npos) klass = klass.substr(0, end);
  const auto instance = both.substr(0, split);
  return {latin1_to_utf8(instance), latin1_to_utf8(klass.empty() ? instance : klass)};
}

std::string class_of(X11Connection& x, Window window) { return wm_class_of(x, window).klass; }

std::string utf8_property(X11Connection& x, Window window, const char* property) {
  const auto value = window_property_bytes(x, window, x.atom(property), x.atom("UTF8_STRING"), kMaxClassBytes);
  if (!value) return {};
  return to_valid_utf8(std::string_view(reinterpret_cast<const char*>(value->data()), value->size()));
}

// The ancestor of `window` that the window manager manages (it carries WM_STATE), else the root's child above it.
std::optional<Window> top_level_of(X11Connection& x, Window window) {
  const Atom wm_state = x.atom("WM_STATE");
  Window current = window;
  while (current != x.root()) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(x.display(), current, wm_state, 0, 0, False, AnyPropertyType, &type,
                                          &format, &items, &remaining, &data);
    if (data != nullptr) XFree(data);
    if (x.take_error_after_reply() || status != Success) return std::nullopt;
    if (type != None) return current;
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    const Status queried = XQueryTree(x.display(), current, &root, &parent, &children, &count);
    if (children != nullptr) XFree(children);
    if (x.take_error_after_reply() || queried == 0) return std::nullopt;
    if (parent == x.root()) return current;
    current = parent;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<unsigned char>> window_property_bytes(X11Connection& x, Window window, Atom property,
                                                                Atom type, long max_bytes) {
  auto raw = read_property(x, window, property, type, (max_bytes + 3) / 4);
  if (!raw || raw->format != 8) return std::nullopt;
  const unsigned char* begin = raw->data.get();
  return std::vector<unsigned char>(begin, begin + raw->items);
}

std::optional<std::vector<long>> window_property_longs(X11Connection& x, Window window, Atom property, Atom type,
                                                       long max_items) {
  auto raw = read_property(x, window, property, type, max_items);
  if (!raw || raw->format != 32) return std::nullopt;
  // Xlib hands out 32-bit items as longs.
  const auto* begin = reinterpret_cast<const long*>(raw->data.get());
  return std::vector<long>(begin, begin + raw->items);
}

std::string window_title(X11Connection& x, Window window) {
  if (auto name = window_property_bytes(x, window, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"), kMaxTitleBytes)) {
    return to_valid_utf8(std::string_view(reinterpret_cast<const char*>(name->data()), name->size()));
  }
  if (auto name = window_property_bytes(x, window, XA_WM_NAME, XA_STRING, kMaxTitleBytes)) {
    return latin1_to_utf8(std::string_view(reinterpret_cast<const char*>(name->data()), name->size()));
  }
  if (auto name = window_property_bytes(x, window, XA_WM_NAME, x.atom("UTF8_STRING"), kMaxTitleBytes)) {
    return to_valid_utf8(std::string_view(reinterpret_cast<const char*>(name->data()), name->size()));
  }
  return {};
}

std::optional<std::int32_t> window_pid(X11Connection& x, Window window) {
  const auto pid = window_property_longs(x, window, x.atom("_NET_WM_PID"), XA_CARDINAL, 1);
  if (!pid || pid->empty() || (*pid)[0] <= 0 || (*pid)[0] > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>((*pid)[0]);
}

std::vector<std::string> program_names(X11Connection& x, Window window) {
  auto wm_class = wm_class_of(x, window);
  std::vector<std::string> names{utf8_property(x, window, "_GTK_APPLICATION_ID"),
                                 utf8_property(x, window, "_KDE_NET_WM_DESKTOP_FILE"), std::move(wm_class.klass),
                                 std::move(wm_class.instance)};
  std::erase_if(names, [](const std::string& name) { return name.empty(); });
  return names;
}

std::optional<Window> active_window(X11Connection& x) {
  const auto active = window_property_longs(x, x.root(), x.atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 1);
  if (!active || active->empty() || (*active)[0] == None) return std::nullopt;
  return static_cast<Window>((*active)[0]);
}

Window input_focus(X11Connection& x) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(x.display(), &focus, &revert);
  return x.take_error_after_reply() ? None : focus;
}

std::optional<Window> focused_top_level(X11Connection& x, Window focus) {
  if (focus == None || focus == PointerRoot || focus == x.root()) return std::nullopt;
  return top_level_of(x, focus);
}

std::optional<Window> frontmost_top_level(X11Connection& x) {
  if (auto active = active_window(x)) return active;
  return focused_top_level(x, input_focus(x));
}

std::optional<X11WindowIdentity> window_identity(X11Connection& x, Window window,
                                                 const std::filesystem::path& proc_root) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(x.display(), window, &attributes) == 0 || x.take_error_after_reply()) return std::nullopt;
  X11WindowIdentity identity{.window = window, .pid = window_pid(x, window)};
  if (identity.pid && *identity.pid == static_cast<std::int32_t>(getpid())) {
    identity.bundle_id = std::string(kAppIdentifier);
    identity.app_name = std::string(kOwnAppName);
  } else {
    const std::string binary = identity.pid ? process_binary(*identity.pid, proc_root).value_or("") : "";
    identity.app_name = class_of(x, window);
    // A window that names no program still has one behind it: it goes by its process's name.
    if (identity.app_name.empty()) identity.app_name = binary;
    identity.bundle_id = app_identity(binary, identity.app_name);
  }
  identity.title = window_title(x, window);
  return identity;
}

}  // namespace voro::platform::linux_adapter
