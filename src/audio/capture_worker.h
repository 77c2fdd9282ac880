#pragma once
// The thread that watches one running capture, and its three ways to stop: wait for it, let another thread
// wait for it, or release the handle (which waits).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "audio/stop_signal.h"
#include "base/result.h"

namespace voro::audio {

// Recovery attempts are counted without limit; the count saturates rather than wrapping to 0.
constexpr std::uint32_t next_attempt(std::uint32_t attempt) {
  return attempt == std::numeric_limits<std::uint32_t>::max() ? attempt : attempt + 1;
}

// A stream that ended on its own (its device or the sound server went away) is opened again at once, then every
// 250 ms while that fails: a sound server that restarts is recorded again within a second of its return, and a try
// while it is gone fails at once without waiting for it. The longer back-off is for a stream that went quiet
// without ending, where each try may wait on a server that does not answer.
inline constexpr std::chrono::milliseconds kEndedStreamRetry{250};
constexpr std::chrono::milliseconds ended_stream_delay(std::uint32_t attempt) {
  return attempt == 0 ? std::chrono::milliseconds{0} : kEndedStreamRetry;
}

class CaptureWorker {
 public:
  using Loop = std::function<void(StopWait&)>;

  struct Texts {
    std::string_view log_target;
    std::string_view panicked_warning;  // logged when the loop ended by an exception
  };

  // Runs `loop` on a new thread. Fails (dropping the loop and what it owns) when no thread can be created: a
  // capture is never reported as running without its worker.
  static Result<std::unique_ptr<CaptureWorker>, std::string> launch(Loop loop, Texts texts);

  CaptureWorker(const CaptureWorker&) = delete;
  CaptureWorker& operator=(const CaptureWorker&) = delete;
  ~CaptureWorker();

  // True until the loop returns, for whatever reason.
  bool running() const { return running_->load(); }
  void request_stop();
  // Stops and waits for the loop to end.
  void stop_and_join();
  // Stops without waiting: a short-lived thread waits instead.
  static void stop_detached(std::unique_ptr<CaptureWorker> worker);

 private:
  explicit CaptureWorker(Texts texts);

  Texts texts_;
  std::shared_ptr<StopSignal> stop_ = std::make_shared<StopSignal>();
  std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<std::atomic<bool>> panicked_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

}  // namespace voro::audio
