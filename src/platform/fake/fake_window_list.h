#pragma once
// A window list set by hand, for tests of everything that asks which window is in front.

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/foreground.h"

namespace voro::platform::fake {

class FakeWindowList final : public WindowList {
 public:
  void set_windows(std::vector<WindowEntry> windows) {
    std::lock_guard lock(mutex_);
    windows_ = std::move(windows);
  }
  void set_frontmost(std::optional<FrontmostWindow> frontmost) {
    std::lock_guard lock(mutex_);
    frontmost_ = std::move(frontmost);
  }
  // Shorthand: this application in front with a normal window of that title.
  void show(const ForegroundApp& app, std::int64_t window_id = 1) {
    set_frontmost(FrontmostWindow{window_id, app.bundle_id, app.app_name, app.window_title, app.description});
  }

  std::vector<WindowEntry> window_list() override {
    std::lock_guard lock(mutex_);
    return windows_;
  }
  std::optional<FrontmostWindow> frontmost_window() override {
    std::lock_guard lock(mutex_);
    return frontmost_;
  }

 private:
  std::mutex mutex_;
  std::vector<WindowEntry> windows_;
  std::optional<FrontmostWindow> frontmost_;
};

}  // namespace voro::platform::fake
