#include "calls/detector_wake.h"

#include "base/log.h"

namespace voro::calls {
namespace {

constexpr std::string_view kDetectorWakeLogTarget = "voro_desktop_lib::call_wake";

}  // namespace

DetectorWake::DetectorWake(const Clock& clock) : clock_(clock) {}

void DetectorWake::wake_hot(std::string_view reason) {
  {
    std::lock_guard lock(mutex_);
    state_.wake_pending = true;
    state_.hot_until = clock_.now() + kHotWindow;
  }
  log::debug(kDetectorWakeLogTarget, "call detector woken", {{"reason", reason}});
  woken_.notify_all();
}

void DetectorWake::arm_until(TimePoint deadline) {
  const auto now = clock_.now();
  {
    std::lock_guard lock(mutex_);
    if (state_.armed_until && *state_.armed_until >= deadline) return;
    state_.armed_until = deadline;
    state_.wake_pending = true;
  }
  const auto seconds = deadline > now ? std::chrono::duration_cast<std::chrono::seconds>(deadline - now).count() : 0;
  log::debug(kDetectorWakeLogTarget, "call detector calendar-armed", {{"arm_secs", seconds}});
  woken_.notify_all();
}

bool DetectorWake::wait_for_next_poll() {
  std::unique_lock lock(mutex_);
  if (stopped_) return false;
  if (state_.wake_pending) {
    state_.wake_pending = false;
    return true;
  }
  // One wait only: a wake or a spurious return both end it, and the next poll looks again.
  woken_.wait_for(lock, poll_interval_locked());
  state_.wake_pending = false;
  return !stopped_;
}

void DetectorWake::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  woken_.notify_all();
}

std::chrono::milliseconds DetectorWake::poll_interval() {
  std::lock_guard lock(mutex_);
  return poll_interval_locked();
}

std::chrono::milliseconds DetectorWake::poll_interval_locked() {
  const auto now = clock_.now();
  if (state_.hot_until && *state_.hot_until <= now) state_.hot_until.reset();
  if (state_.armed_until && *state_.armed_until <= now) state_.armed_until.reset();
  return state_.hot_until || state_.armed_until ? kFastPollInterval : kSlowPollInterval;
}

DetectorWake::Snapshot DetectorWake::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

}  // namespace voro::calls
