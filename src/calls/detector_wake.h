#pragma once
// The detector's cadence: a poll every 500 ms while nothing happens, every 200 ms inside a hot window (opened
// by any sign of microphone or conferencing activity) or a calendar window (around a scheduled meeting).
// Wakes from other threads cut the current wait short.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/clock.h"

namespace voro::calls {

inline constexpr std::chrono::seconds kHotWindow{12};
inline constexpr std::chrono::milliseconds kFastPollInterval{200};
inline constexpr std::chrono::milliseconds kSlowPollInterval{500};

class DetectorWake {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  struct Snapshot {
    std::optional<TimePoint> hot_until;
    std::optional<TimePoint> armed_until;
    bool wake_pending = false;
  };

  explicit DetectorWake(const Clock& clock = system_clock());

  // Opens or extends a hot window of kHotWindow from now and wakes the detector. The reason only goes to the log.
  void wake_hot(std::string_view reason);
  // Extends the calendar window to `deadline` and wakes the detector; an earlier deadline changes nothing.
  void arm_until(TimePoint deadline);
  // Between polls: returns at once when a wake arrived since the last wait, else waits the current interval
  // (on real time) or until woken. False once the detector is stopped: the poll loop ends.
  bool wait_for_next_poll();
  // Ends the polling for good: a wait in progress returns at once, and every later one, with false.
  void stop();

  // The interval the next wait would last; drops windows that have passed.
  std::chrono::milliseconds poll_interval();
  Snapshot snapshot() const;

 private:
  std::chrono::milliseconds poll_interval_locked();

  const Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable woken_;
  Snapshot state_;
  bool stopped_ = false;
};

}  // namespace voro::calls
