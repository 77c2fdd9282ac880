#pragma once
// Displays set by the test; readable from any thread.

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/displays.h"

namespace voro::platform::fake {

class FakeDisplays final : public Displays {
 public:
  FakeDisplays() = default;
  // The first display is the main one.
  explicit FakeDisplays(std::vector<DisplayGeometry> displays) { set(std::move(displays)); }

  void set(std::vector<DisplayGeometry> displays, std::size_t main_index = 0) {
    std::lock_guard lock(mutex_);
    displays_ = std::move(displays);
    main_index_ = main_index;
  }
  // The list cannot be read; the main display still answers.
  void lose_list() {
    std::lock_guard lock(mutex_);
    list_lost_ = true;
  }

  std::optional<DisplayGeometry> main_display() override {
    std::lock_guard lock(mutex_);
    if (main_index_ >= displays_.size()) return std::nullopt;
    return displays_[main_index_];
  }
  std::optional<std::vector<DisplayGeometry>> active_displays() override {
    std::lock_guard lock(mutex_);
    if (list_lost_) return std::nullopt;
    return displays_;
  }

 private:
  std::mutex mutex_;
  std::vector<DisplayGeometry> displays_;
  std::size_t main_index_ = 0;
  bool list_lost_ = false;
};

}  // namespace voro::platform::fake
