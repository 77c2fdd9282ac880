#pragma once
// The notch window's shared flags: whether a panel is open, detached or pinned for onboarding, the active tier
// and the sizes, and the counters that tie drag sessions and the hover watcher to their moment. Every flag sits
// behind its own lock and is read or written alone; no two are ever held together.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <mutex>

#include "notch/notch_tier.h"

namespace voro::notch {

template <class T>
class Guarded {
 public:
  explicit Guarded(T initial = {}) : value_(initial) {}
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = value;
  }
  // Turns the value over and answers the one it had.
  bool flip()
    requires std::same_as<T, bool>
  {
    std::lock_guard lock(mutex_);
    value_ = !value_;
    return !value_;
  }
  // Stores `value` and answers the value it replaced.
  T exchange(T value) {
    std::lock_guard lock(mutex_);
    const T old = value_;
    value_ = value;
    return old;
  }

 private:
  mutable std::mutex mutex_;
  T value_;
};

struct NotchPanelState {
  Guarded<bool> expanded{false};
  Guarded<bool> detached{false};
  Guarded<bool> hotkey_input{false};
  Guarded<bool> hotkey_armed{false};
  Guarded<bool> sized_panel{false};
  Guarded<bool> onboarding_pinned{false};
  Guarded<NotchTier> active_tier{NotchTier::kSmall};
  Guarded<Size> sized_panel_size{kWorkspaceSize};
  Guarded<Size> idle_size{kIdleFallbackSize};
  std::atomic<std::uint64_t> drag_generation{0};
  std::atomic<std::uint64_t> geometry_generation{0};
  std::atomic<bool> drag_active{false};
  std::atomic<bool> hover_suppressed{false};
};

}  // namespace voro::notch
