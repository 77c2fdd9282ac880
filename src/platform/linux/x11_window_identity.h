#pragma once
// Which X11 window is in front and whose it is: one rule shared by the focused-field probe, call detection, the
// capture blocklist and the screen-context window list, so that all of them name a program alike.
//
//   auto x = X11Connection::open();
//   if (auto front = frontmost_top_level(*x)) {
//     auto identity = window_identity(*x, *front);  // bundle id, name, title; none when the window just closed
//   }
//
// The bundle id is `app_identity` of the binary of the window's process (_NET_WM_PID), or of its WM_CLASS class
// when it names no process; the name is the WM_CLASS class (else its instance), else the name of the binary of
// the window's process; the title is _NET_WM_NAME, else WM_NAME, as valid
// UTF-8. Windows of this process are "com.voro.app", "Voro".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/proc_scan.h"
#include "platform/linux/x11_connection.h"

namespace voro::platform::linux_adapter {

inline constexpr std::string_view kOwnAppName = "Voro";

struct X11WindowIdentity {
  XWindow window = 0;
  std::optional<std::int32_t> pid;  // none when _NET_WM_PID is missing or mistyped
  std::string bundle_id{};
  std::string app_name{};
  std::string title{};

  bool operator==(const X11WindowIdentity&) const = default;
};

// The active window (_NET_ACTIVE_WINDOW), else the top-level window holding the input focus; none when focus
// follows the pointer or nothing has it.
std::optional<XWindow> frontmost_top_level(X11Connection& x);

// Its two ways, for a caller that must know which one answered: the window the window manager names active (none
// without one, or when it names none), and the input focus as the server gives it (None, PointerRoot, the root or
// a window; None on an error) with the top-level window holding it.
std::optional<XWindow> active_window(X11Connection& x);
XWindow input_focus(X11Connection& x);
std::optional<XWindow> focused_top_level(X11Connection& x, XWindow focus);

// None when the window no longer exists.
std::optional<X11WindowIdentity> window_identity(X11Connection& x, XWindow window,
                                                 const std::filesystem::path& proc_root = kProcRoot);

// The parts of the identity, for callers that need one of them of many windows: the process id (none when
// _NET_WM_PID is missing or mistyped) and the title, each one request.
std::optional<std::int32_t> window_pid(X11Connection& x, XWindow window);
std::string window_title(X11Connection& x, XWindow window);

// The names a window gives its program, the most telling first: GTK's application id (_GTK_APPLICATION_ID), the
// desktop file KDE's programs name (_KDE_NET_WM_DESKTOP_FILE), then WM_CLASS's class and instance. Names the window
// does not give are left out.
std::vector<std::string> program_names(X11Connection& x, XWindow window);

// Far more windows than any desktop shows; bounds what a hostile window manager's stacking list could make us read.
inline constexpr long kMostStackedWindows = 4096;

// One window property: 8-bit items up to `max_bytes`, or 32-bit items (as the longs Xlib hands out) up to
// `max_items`, longer values cut there. None when it is missing, of another type or format, or the window is gone.
std::optional<std::vector<unsigned char>> window_property_bytes(X11Connection& x, XWindow window, XAtom property,
                                                                XAtom type, long max_bytes);
std::optional<std::vector<long>> window_property_longs(X11Connection& x, XWindow window, XAtom property,
                                                       XAtom type, long max_items);

}  // namespace voro::platform::linux_adapter
