#include "base/clock.h"

#include <thread>

namespace voro {

void SystemClock::sleep_for(std::chrono::steady_clock::duration duration) { std::this_thread::sleep_for(duration); }

// Never destroyed: threads that outlive main (the session writes' worker, a keychain call a hung keyring holds) still
// read the time while the process exits, and a clock destroyed under them is a pure virtual call.
Clock& system_clock() {
  static auto* clock = new SystemClock;
  return *clock;
}

ManualClock::ManualClock(std::chrono::system_clock::time_point wall_start)
    : wall_(wall_start), steady_(std::chrono::steady_clock::time_point{std::chrono::hours{1}}) {}

std::chrono::system_clock::time_point ManualClock::wall_now() const {
  std::lock_guard lock(mutex_);
  return wall_;
}

std::chrono::steady_clock::time_point ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return steady_;
}

void ManualClock::sleep_for(std::chrono::steady_clock::duration duration) { advance(duration); }

void ManualClock::advance(std::chrono::steady_clock::duration duration) {
  std::lock_guard lock(mutex_);
  steady_ += duration;
  wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
}

}  // namespace voro
