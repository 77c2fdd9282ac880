#pragma once
// A pointer moved and pressed by the test; readable from any thread. Its waits end at once (as at their
// timeout) unless the test holds them, when they last until the pointer moves or is woken.

#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/pointer.h"

namespace voro::platform::fake {

class FakePointer final : public Pointer {
 public:
  void move_to(double x, double y) {
    {
      std::lock_guard lock(mutex_);
      location_ = PointerLocation{x, y};
    }
    changed_.notify_all();
  }
  // The desktop no longer answers: no location.
  void lose() {
    std::lock_guard lock(mutex_);
    location_.reset();
  }
  void press(bool down) {
    std::lock_guard lock(mutex_);
    down_ = down;
  }
  void hold_waits(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
  }
  int waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }
  // The timeout the last wait was given.
  std::chrono::milliseconds last_wait_limit() const {
    std::lock_guard lock(mutex_);
    return last_limit_;
  }
  // Blocks until the `count`th wait has begun and holds; for tests that run the watcher on a thread of its own.
  void until_waiting(int count = 1) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ && waits_ >= count; });
  }

  std::optional<PointerLocation> location() override {
    std::lock_guard lock(mutex_);
    return location_;
  }
  bool primary_button_down() override {
    std::lock_guard lock(mutex_);
    return down_;
  }
  bool wait_for_motion(const PointerLocation& from, std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    ++waits_;
    last_limit_ = timeout;
    const auto ends = [&] { return woken_ || location_ != from; };
    if (hold_) {
      waiting_ = true;
      changed_.notify_all();
      changed_.wait(lock, ends);
      waiting_ = false;
    }
    const bool ended = ends();
    woken_ = false;
    return ended;
  }
  void wake() override {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<PointerLocation> location_ = PointerLocation{};
  bool down_ = false;
  bool hold_ = false;
  bool waiting_ = false;
  bool woken_ = false;
  int waits_ = 0;
  std::chrono::milliseconds last_limit_{};
};

}  // namespace voro::platform::fake
