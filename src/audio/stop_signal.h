#pragma once
// How a capture worker waits: every pause of its loop ends early when a stop is requested. Workers take the
// waiting side as an interface so tests can script the waits against a manual clock.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace voro::audio {

class StopWait {
 public:
  virtual ~StopWait() = default;
  // Waits up to `timeout`; true when a stop was requested before or during the wait.
  virtual bool wait_for_stop(std::chrono::milliseconds timeout) = 0;
};

class StopSignal final : public StopWait {
 public:
  void request_stop();
  bool wait_for_stop(std::chrono::milliseconds timeout) override;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
};

}  // namespace voro::audio
