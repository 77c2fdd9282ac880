#pragma once
// The windows of the application, each loading a route of the web interface. The shell creates those marked
// `create` when the application is built, in this order; the others are built from their declaration when first
// opened. Every window's title bar style is the platform's plain one and its theme follows the system; the
// settings left out here (background colour, user agent, data directory, ...) keep the shell's defaults.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voro::webapp {

struct LogicalSize {
  std::uint32_t width = 0;   // logical points
  std::uint32_t height = 0;
  friend constexpr bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct WindowDeclaration {
  std::string_view label;
  std::string_view route;  // an application path, served from the embedded assets
  std::string_view title;
  LogicalSize inner_size;
  std::optional<LogicalSize> min_size = std::nullopt;
  bool create = true;  // built with the application (hidden unless `visible`)
  bool visible = false;  // a hidden window loads its page on its first show
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool focus = true;  // takes focus when shown
  bool focusable = true;
  bool transparent = false;
  bool decorations = true;  // native title bar and frame
  bool shadow = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool accept_first_mouse = false;  // the first click both activates and acts
  bool hidden_title = false;
  bool drag_drop_enabled = true;  // files dropped into the page
  bool allow_link_preview = true;
  bool general_autofill_enabled = true;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool javascript_disabled = false;
  // The page runs in a web process of its own instead of the one the other pages share; the process ends when the
  // page is dropped, and takes along whatever the page left in it.
  bool own_web_process = false;
};

// The notch's collapsed forms at the top centre of the screen, above every window: the idle pill, as the notch is
// declared, and, while a call runs and nothing is open, the listening strip.
inline constexpr LogicalSize kIdlePillSize{200, 34};
inline constexpr LogicalSize kListeningStripSize{240, 42};

// The band the collapsed notch holds at the top of the screen, and a little room under it: every other window is
// placed below it. The notch's open panels come and go under the pointer and hold no band.
inline constexpr std::uint32_t kNotchBandHeight = std::max(kIdlePillSize.height, kListeningStripSize.height) + 8;

// Where the windows are declared, as logs name it when a window the program expects is not declared.
inline constexpr std::string_view kWindowDeclarationsFile = "src/webapp/window_declarations.cpp";

// notch, onboarding, meeting.
std::span<const WindowDeclaration> window_declarations();

// The labels of the declared windows, in creation order.
std::vector<std::string> window_labels();

// The declaration with this label, or nullptr; the meeting window is rebuilt from its declaration when missing.
const WindowDeclaration* find_window_declaration(std::string_view label);

}  // namespace voro::webapp
