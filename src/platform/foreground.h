#pragma once
// Which application and window are in front. Every call asks the desktop afresh; nothing here keeps state.
// The screen-context engine polls it once a second; call detection, ask and draft replies ask it once per request.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace voro::platform {

// What the desktop says a program is, from the program's desktop entry where the desktop keeps one: the entry's
// categories ("Utility", "Security", ...) and the words it describes the program with (its generic name, comment
// and keywords, one to a line). Empty when no entry was found.
struct AppDescription {
  std::vector<std::string> categories{};
  std::string summary{};

  bool operator==(const AppDescription&) const = default;
};

// The application in front and the title of its front window, as the engine and its callers see it.
struct ForegroundApp {
  std::string bundle_id;     // never empty
  std::string app_name;      // never empty
  std::string window_title;  // empty when the window has no name or none was found
  AppDescription description{};

  bool operator==(const ForegroundApp&) const = default;
};

// One on-screen window, front to back in the list.
struct WindowEntry {
  std::string owner_name;
  std::string window_name;
  std::int64_t window_number = 0;
  std::int32_t owner_pid = 0;
  std::int32_t layer = 0;  // 0 for normal application windows
};

// The frontmost application's front window; no window_id when the application shows no normal window on screen.
struct FrontmostWindow {
  std::optional<std::int64_t> window_id;
  std::string bundle_id;
  std::string app_name;
  std::string window_title;
  AppDescription description{};
};

// The desktop's window list. Implementations must be safe to call from any thread.
class WindowList {
 public:
  virtual ~WindowList() = default;
  virtual std::vector<WindowEntry> window_list() = 0;
  // None when no application is in front.
  virtual std::optional<FrontmostWindow> frontmost_window() = 0;
};

class ForegroundMonitor {
 public:
  virtual ~ForegroundMonitor() = default;
  virtual std::optional<ForegroundApp> poll() = 0;
};

// An application without an identifier or a name is not something the engine can attribute a capture to, so it
// counts as no foreground application.
inline std::optional<ForegroundApp> foreground_app_from(const std::optional<FrontmostWindow>& window) {
  if (!window || window->bundle_id.empty() || window->app_name.empty()) return std::nullopt;
  return ForegroundApp{window->bundle_id, window->app_name, window->window_title, window->description};
}

// The monitor of every desktop: the frontmost window, without its window number.
class WindowListForegroundMonitor final : public ForegroundMonitor {
 public:
  explicit WindowListForegroundMonitor(WindowList& windows) : windows_(windows) {}
  std::optional<ForegroundApp> poll() override { return foreground_app_from(windows_.frontmost_window()); }

 private:
  WindowList& windows_;
};

}  // namespace voro::platform
