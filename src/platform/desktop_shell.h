#pragma once
// The desktop shell as the rest of the program sees it: the windows and their web views, the IPC channel from
// the pages, the events pushed to them, the tray icon, global shortcuts and the URL opener. The GTK adapter
// (linux/) and the fake (fake/) implement it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/event_emitter.h"
#include "webapp/window_declarations.h"

namespace voro::platform {

// Geometry in physical pixels, as the pages' window plug-in commands report and take it.
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend constexpr bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend constexpr bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct MonitorInfo {
  std::optional<std::string> name;
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
};

// How a window stacks against others. Both levels stay above ordinary windows; the menu-bar level also sits over
// the desktop's own top panel, as the attached notch must.
enum class WindowLevel : std::uint8_t { Floating, AboveMenuBar };

// A rectangle in logical points, top-left origin.
struct LogicalRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The strips of the top bar left and right of a camera housing cut into the screen, on the screen that shows a
// window; a screen without a housing has none.
struct TopBarAreas {
  LogicalRect left;
  LogicalRect right;
};

// One program command sent by a page, after the permission check let it through.
struct IpcInvocation {
  std::string command;
  nlohmann::json args;  // the object the page passed
  std::string window_label;
};

// The one answer to an invocation: the value, or the error exactly as the page's promise rejects with it. It is
// the dispatcher's answer as it stands, so a command's value is written as text once, into the page's reply.
using IpcReply = Result<WebJson, WebJson>;

// An answer that is JSON text already.
inline IpcReply ipc_value(std::string json) { return WebJson(protocol::json::RawJson{std::move(json)}); }
// An error carrying this text as a JSON string.
inline IpcReply ipc_error_text(std::string_view text) { return err(WebJson(nlohmann::json(text))); }

// Called exactly once per invocation, from any thread.
using IpcResolver = std::function<void(IpcReply)>;
using CommandHandler = std::function<void(IpcInvocation, IpcResolver)>;

// What the operating system asks of the running application.
struct RunEvent {
  enum class Kind : std::uint8_t {
    OpenUrls,  // the program was asked to open these URLs (deep links), in this order
    Reopen,    // the user started the program again while it runs
  };
  Kind kind = Kind::Reopen;
  std::vector<std::string> urls;
};
using RunEventHandler = std::function<void(const RunEvent&)>;

// The windows of the program, addressed by label. Main thread only; every failure is a one-line text.
class DesktopWindows {
 public:
  virtual ~DesktopWindows() = default;
  virtual bool exists(std::string_view label) const = 0;
  // Builds the window and its web view from the declaration (hidden unless declared visible) and loads its route.
  // A window with that label already open is left as it is.
  virtual Result<void, std::string> create(const webapp::WindowDeclaration& declaration) = 0;
  // Centres the window on the monitor it is on (the primary one while it has none).
  virtual Result<void, std::string> center(std::string_view label) = 0;
  // A hidden window's page loads on the window's first show; preloading starts it now, so that it runs while the
  // window stays hidden. A page already loaded is left as it is.
  virtual Result<void, std::string> preload(std::string_view label) = 0;
  // Drops the page of a hidden window, which loads it again on its next show; refused while the window shows.
  virtual Result<void, std::string> unload(std::string_view label) = 0;
  virtual Result<void, std::string> show(std::string_view label) = 0;
  virtual Result<void, std::string> hide(std::string_view label) = 0;
  // Destroys the window and its page; afterwards the label names no window until it is created again.
  virtual Result<void, std::string> close(std::string_view label) = 0;
  virtual Result<void, std::string> minimize(std::string_view label) = 0;
  virtual Result<void, std::string> unminimize(std::string_view label) = 0;
  virtual Result<void, std::string> focus(std::string_view label) = 0;
  // From now on the user's request to close the window (its close button, the window manager's close) runs
  // `handler` instead, and the window stays.
  virtual Result<void, std::string> on_close_requested(std::string_view label, std::function<void()> handler) = 0;
  // From now on `handler` runs on the main thread each time the window has been hidden, by its page or the program.
  virtual Result<void, std::string> on_hidden(std::string_view label, std::function<void()> handler) = 0;
  // Lets the user move the window with the pointer button that is down now.
  virtual Result<void, std::string> start_dragging(std::string_view label) = 0;
  virtual Result<bool, std::string> is_visible(std::string_view label) const = 0;
  virtual Result<PhysicalPosition, std::string> outer_position(std::string_view label) const = 0;
  virtual Result<PhysicalPosition, std::string> inner_position(std::string_view label) const = 0;
  virtual Result<PhysicalSize, std::string> outer_size(std::string_view label) const = 0;
  virtual Result<PhysicalSize, std::string> inner_size(std::string_view label) const = 0;
  virtual Result<double, std::string> scale_factor(std::string_view label) const = 0;
  virtual Result<std::optional<MonitorInfo>, std::string> current_monitor(std::string_view label) const = 0;
  virtual Result<void, std::string> set_position(std::string_view label, PhysicalPosition position) = 0;
  virtual Result<void, std::string> set_size(std::string_view label, PhysicalSize size) = 0;
  // The window's size in logical points; a window the user cannot resize keeps exactly this size.
  virtual Result<void, std::string> set_logical_size(std::string_view label, webapp::LogicalSize size) = 0;
  // The smallest size the user may resize the window to; none removes the limit.
  virtual Result<void, std::string> set_min_size(std::string_view label,
                                                 std::optional<webapp::LogicalSize> size) = 0;
  virtual Result<void, std::string> set_resizable(std::string_view label, bool resizable) = 0;
  virtual Result<void, std::string> set_shadow(std::string_view label, bool shadow) = 0;
  virtual Result<void, std::string> set_level(std::string_view label, WindowLevel level) = 0;
  // Lets the page hear the pointer moving over the window while it does not have focus.
  virtual Result<void, std::string> enable_pointer_motion(std::string_view label) = 0;
  // The monitor the desktop calls primary; none when it names none.
  virtual Result<std::optional<MonitorInfo>, std::string> primary_monitor() const = 0;
  // The top-bar strips beside a camera housing on the window's screen, or none.
  virtual std::optional<TopBarAreas> top_bar_areas(std::string_view label) const = 0;
};

struct TrayImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // 8 bits per channel, rows top to bottom
};

struct TrayMenuEntry {
  enum class Kind : std::uint8_t { Item, Separator, Quit };
  Kind kind = Kind::Item;
  std::string id;
  std::string label;
  std::string accelerator;  // shown beside the label, e.g. "Super+Shift+M"; empty for none
};

struct TraySpec {
  std::string id;
  TrayImage icon;
  std::string tooltip;
  std::vector<TrayMenuEntry> menu;  // opens on a right click only
  std::function<void(std::string_view entry_id)> on_menu;
  std::function<void()> on_left_click;  // reported when the left button is released over the icon
  // Whether the desktop shows the icon, once it is known after the build and again at each change (a status area
  // that comes or goes), so that whoever relies on the tray's menu can say where else its actions are.
  std::function<void(bool shown)> on_shown_changed;
};

// The icon in the desktop's status area. Main thread only. A desktop without a status area is not an error: the
// tray is kept and updated, and shows once a host appears.
class Tray {
 public:
  virtual ~Tray() = default;
  virtual Result<void, std::string> build(TraySpec declared) = 0;
  virtual bool exists(std::string_view id) const = 0;
  // Whether the desktop shows the icon now: some desktops have no place for tray icons at all.
  virtual bool shown() const = 0;
  virtual Result<void, std::string> set_icon(const TrayImage& icon) = 0;
  // Text beside the icon; nothing clears it.
  virtual Result<void, std::string> set_title(std::optional<std::string> title) = 0;
  virtual Result<void, std::string> set_tooltip(std::string tooltip) = 0;
};

// A key combination held anywhere on the desktop. Keys are named as X key symbols ("s", "grave").
struct Shortcut {
  enum Modifier : std::uint8_t { Shift = 1, Control = 2, Alt = 4, Super = 8 };
  std::uint8_t modifiers = 0;
  std::string key;
  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

enum class ShortcutState : std::uint8_t { Pressed, Released };
using ShortcutHandler = std::function<void(ShortcutState)>;

// Main thread only; a failure is a one-line text.
class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  virtual Result<void, std::string> register_shortcut(const Shortcut& shortcut, ShortcutHandler handler) = 0;
  virtual void unregister(const Shortcut& shortcut) = 0;
  virtual bool is_registered(const Shortcut& shortcut) const = 0;
};

// The whole shell, handed to whoever needs windows, events, the tray or shortcuts. Events may be emitted from any
// thread; each page receives only the events it listens to.
using OpenerFailed = std::function<void(std::string failure)>;

class DesktopShell : public EventEmitter {
 public:
  virtual DesktopWindows& windows() = 0;
  virtual Tray& tray() = 0;
  virtual GlobalShortcuts& shortcuts() = 0;
  // Runs `task` on the main thread; from the main thread itself it runs later, never inside the caller.
  virtual void run_on_main(std::function<void()> task) = 0;
  // Whether the caller runs on the thread that owns the windows.
  virtual bool is_main_thread() const = 0;
  // Ends the event loop; the program then shuts down as on SIGTERM.
  virtual void quit() = 0;
  // Opens a web, mail or telephone link with the user's default application; other URLs are refused.
  Result<void, std::string> open_url(std::string_view url) { return open_url(url, {}); }
  // The same, and `failed`, when given, hears once (on any thread) why the application that took the link ended in
  // failure after it was launched: a browser that could not start fails only then.
  virtual Result<void, std::string> open_url(std::string_view url, OpenerFailed failed) = 0;
};

}  // namespace voro::platform
