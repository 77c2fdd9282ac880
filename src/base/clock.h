#pragma once
// Time as the program sees it. Code that waits, stamps or expires things takes a Clock so tests can move
// time by hand instead of sleeping.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace voro {

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time, for stamps and expiry of things that carry absolute times (tokens, records).
  virtual std::chrono::system_clock::time_point wall_now() const = 0;
  // Monotonic time, for intervals, debouncing and time-outs.
  virtual std::chrono::steady_clock::time_point now() const = 0;
  virtual void sleep_for(std::chrono::steady_clock::duration duration) = 0;
};

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point wall_now() const override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::steady_clock::duration duration) override;
};

// The process's real clock.
Clock& system_clock();

// A clock that only moves when told to. sleep_for advances it at once, so code under test runs without waiting.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::chrono::system_clock::time_point wall_start = std::chrono::system_clock::time_point{
                           std::chrono::seconds{1'800'000'000}});

  std::chrono::system_clock::time_point wall_now() const override;
  std::chrono::steady_clock::time_point now() const override;
  void sleep_for(std::chrono::steady_clock::duration duration) override;
  void advance(std::chrono::steady_clock::duration duration);

 private:
  mutable std::mutex mutex_;
  std::chrono::system_clock::time_point wall_;
  std::chrono::steady_clock::time_point steady_;
};

}  // namespace voro
