#include "base/clock.h"

#include <thread>

namespace voro {

void SystemClock::sleep_for(std::chrono::steady_clock::duration duration) { std::this_thread::sleep_for(duration); }

Clock& system_clock() {
  static SystemClock clock;
  return clock;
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
