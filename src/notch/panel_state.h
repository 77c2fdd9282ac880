#pragma once
// The notch window's shared flags: whether a panel is open, detached or pinned for onboarding, the active tier
// and the sizes, and the counters that tie drag sessions and the hover watcher to their moment. Every flag sits
// behind its own lock and is read or written alone; no two are ever held together. Each write rings the state's
// bell, so the hover watcher, asleep while the pointer rests, looks again at once.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

#include "notch/notch_tier.h"

namespace voro::notch {

// Calls its listener, when one listens, after every write of a flag; rung after the flag's own lock is let go.
class ChangeBell {
 public:
  void listen(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
  }
  void ring() const {
    std::lock_guard lock(mutex_);
    if (listener_) listener_();
  }

 private:
  mutable std::mutex mutex_;
  std::function<void()> listener_;
};

template <class T>
class Guarded {
 public:
  Guarded(const ChangeBell& bell, T initial) : bell_(bell), value_(initial) {}
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) { exchange(value); }
  // Turns the value over and answers the one it had.
  bool flip()
    requires std::same_as<T, bool>
  {
    bool old = false;
    {
      std::lock_guard lock(mutex_);
      old = std::exchange(value_, !value_);
    }
    bell_.ring();
    return old;
  }
  // Stores `value` and answers the value it replaced.
  T exchange(T value) {
    {
      std::lock_guard lock(mutex_);
      std::swap(value, value_);
    }
    bell_.ring();
    return value;
  }

 private:
  const ChangeBell& bell_;
  mutable std::mutex mutex_;
  T value_;
};

struct NotchPanelState {
  ChangeBell changed;
  Guarded<bool> expanded{changed, false};
  Guarded<bool> detached{changed, false};
  Guarded<bool> hotkey_input{changed, false};
  Guarded<bool> hotkey_armed{changed, false};
  Guarded<bool> sized_panel{changed, false};
  Guarded<bool> onboarding_pinned{changed, false};
  Guarded<NotchTier> active_tier{changed, NotchTier::kSmall};
  Guarded<Size> sized_panel_size{changed, kWorkspaceSize};
  Guarded<Size> idle_size{changed, kIdleFallbackSize};
  std::atomic<std::uint64_t> drag_generation{0};
  std::atomic<std::uint64_t> geometry_generation{0};
  std::atomic<bool> drag_active{false};
  std::atomic<bool> hover_suppressed{false};
};

}  // namespace voro::notch
