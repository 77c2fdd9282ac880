#pragma once
// The native microphone capture of one call stream: a stream on the chosen input and a worker that watches its
// callbacks every 200 ms, follows the system default input when asked to, and recreates the stream with back-off
// when the callbacks stop (at once, then on the short schedule of an ended stream, when the stream says it ended).

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/capture_link.h"
#include "audio/capture_worker.h"
#include "audio/microphone_stream.h"
#include "base/clock.h"
#include "platform/audio_capture.h"

namespace voro::audio {

// The device the worker currently captures.
struct InputRoute {
  std::string device_id;
  std::string device_name;
  bool is_default = false;
};

struct SharedInputRoute {
  mutable std::mutex mutex;
  InputRoute route;
};

// A preferred id (trimmed) must name a listed input; without one, the system default input.
Result<platform::InputDevice, std::string> resolve_input_device(platform::AudioCapturePort& port,
                                                                const std::optional<std::string>& preferred_id);

// The wait before recovery attempt `attempt`: 500 ms doubling up to 4 s after a stall, and a quick 50 ms first
// try when the default input changed.
std::chrono::milliseconds microphone_recovery_delay(std::uint32_t attempt, bool switch_pending);

class MicrophoneWorker {
 public:
  static constexpr std::chrono::milliseconds kTick{200};
  // More than this many whole seconds without a producing callback is a stall.
  static constexpr std::chrono::seconds kGapAfter{7};

  MicrophoneWorker(platform::AudioCapturePort& port, const Clock& clock, std::shared_ptr<CaptureLink> link,
                   std::shared_ptr<SharedInputRoute> route, MicrophoneStream stream, platform::InputDevice device,
                   bool follow_default);

  // Runs until a stop; on the way out the stream is stopped and its held frames are sent.
  void run(StopWait& stop);

 private:
  // False when a stop arrived before a stream ran again.
  bool recover(StopWait& stop, bool switch_pending, bool stream_ended);
  Result<platform::InputDevice, std::string> recovery_device();
  void report_gap();
  void stop_stream();
  void shut_down();

  platform::AudioCapturePort& port_;
  const Clock& clock_;
  std::shared_ptr<CaptureLink> link_;
  std::shared_ptr<SharedInputRoute> route_;
  MicrophoneStream stream_;
  bool stream_stopped_ = false;
  platform::InputDevice device_;
  bool follow_default_;
  std::uint64_t seen_callbacks_ = 0;
  std::chrono::steady_clock::time_point last_progress_;
};

class MicrophoneCapture {
 public:
  // Opens the stream on `device` and starts the worker; a failure is the device's text and leaves nothing
  // running. The port, clock and sinks must outlive the capture.
  static Result<std::unique_ptr<MicrophoneCapture>, std::string> start(platform::AudioCapturePort& port,
                                                                       const Clock& clock, LaneFrameSink& frames,
                                                                       AudioEventSink& events,
                                                                       CallStreamTarget target,
                                                                       const platform::InputDevice& device,
                                                                       bool follow_default);

  bool running() const { return worker_->running(); }
  InputRoute device_snapshot() const;
  // Stops and waits for the worker (also what releasing the capture does).
  void stop() { worker_->stop_and_join(); }
  static void stop_detached(std::unique_ptr<MicrophoneCapture> capture);

 private:
  MicrophoneCapture(std::shared_ptr<SharedInputRoute> route, std::unique_ptr<CaptureWorker> worker)
      : route_(std::move(route)), worker_(std::move(worker)) {}

  std::shared_ptr<SharedInputRoute> route_;
  std::unique_ptr<CaptureWorker> worker_;
};

}  // namespace voro::audio
