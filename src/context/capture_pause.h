#pragma once
// Why background capture is held. The user's own pause and a stop for a missing screen permission are kept apart,
// so that finding the permission granted again never ends a pause the user asked for.

#include <atomic>

namespace voro::context {

class CapturePause {
 public:
  // Answers whether the user had paused before.
  bool set_user_paused(bool paused) { return user_.exchange(paused); }
  void set_permission_stopped(bool stopped) { permission_.store(stopped); }
  bool user_paused() const { return user_.load(std::memory_order_acquire); }
  bool permission_stopped() const { return permission_.load(std::memory_order_acquire); }
  // Whether capture is held for either reason.
  bool held() const { return user_paused() || permission_stopped(); }

 private:
  std::atomic<bool> user_{false};
  std::atomic<bool> permission_{false};
};

}  // namespace voro::context
