#pragma once
// The capture of the call's audio for one call stream: a native stream of one backend and a worker that polls
// its callback counter every 500 ms. The watchdog arms with the first callback, so a backend that never calls
// back never reports a gap; once armed, 8 s without a callback is a gap, and the worker recreates the stream
// with back-off until it runs again or the capture is stopped. A stream that says it ended is a gap at the next
// poll, recreated at once and then on the short schedule of an ended stream.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/capture_link.h"
#include "audio/capture_worker.h"
#include "audio/customer_stream.h"
#include "base/clock.h"

namespace voro::audio {

// 500 ms doubling up to 4 s.
std::chrono::milliseconds customer_recovery_delay(std::uint32_t attempt);

class CustomerWorker {
 public:
  static constexpr std::chrono::milliseconds kPoll{500};
  static constexpr std::chrono::seconds kGapAfter{8};

  CustomerWorker(platform::AudioCapturePort& port, const Clock& clock, const CustomerBackend& backend,
                 std::shared_ptr<CaptureLink> link, std::optional<std::string> preferred_output, CustomerStream stream);

  // Runs until a stop; on the way out the current stream is stopped and released.
  void run(StopWait& stop);

 private:
  // False when a stop arrived before a stream ran again.
  bool recover(StopWait& stop, bool stream_ended);
  void rearm();
  void release_stream();

  platform::AudioCapturePort& port_;
  const Clock& clock_;
  const CustomerBackend& backend_;
  std::shared_ptr<CaptureLink> link_;
  std::optional<std::string> preferred_output_;
  CustomerStream stream_;
  std::uint64_t last_count_ = 0;
  bool armed_ = false;
  std::chrono::steady_clock::time_point last_change_;
};

class CustomerCapture {
 public:
  // Opens the backend's stream and starts the worker; a failure is the backend's text and leaves nothing
  // running. The port, clock and sinks must outlive the capture.
  static Result<std::unique_ptr<CustomerCapture>, std::string> start(platform::AudioCapturePort& port, const Clock& clock,
                                                                     const CustomerBackend& backend,
                                                                     LaneFrameSink& frames, AudioEventSink& events,
                                                                     CallStreamTarget target,
                                                                     std::optional<std::string> preferred_output);

  bool running() const { return worker_->running(); }
  const CustomerBackend& backend() const { return backend_; }
  // Stops and waits for the worker (also what releasing the capture does).
  void stop() { worker_->stop_and_join(); }
  static void stop_detached(std::unique_ptr<CustomerCapture> capture);

 private:
  CustomerCapture(const CustomerBackend& backend, std::unique_ptr<CaptureWorker> worker)
      : backend_(backend), worker_(std::move(worker)) {}

  const CustomerBackend& backend_;
  std::unique_ptr<CaptureWorker> worker_;
};

}  // namespace voro::audio
