#pragma once
// Sinks that record what captures send, a scripted stop-wait on a manual clock, and signal generators.

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "audio/audio_sinks.h"
#include "audio/stop_signal.h"
#include "base/clock.h"

namespace voro::testing {}  // namespace voro::testing

namespace voro::audio::testing {

// `testing::` written inside voro::audio finds this namespace first: let it reach the shared helpers too.
using namespace ::voro::testing;

class RecordingFrameSink final : public LaneFrameSink {
 public:
  Result<void, std::string> enqueue_frame(Lane lane, const CallStreamTarget& target, PcmBytes frame) override {
    std::lock_guard lock(mutex);
    if (!failure.empty()) return err(failure);
    frames.push_back({lane, target, std::move(frame)});
    return {};
  }
  std::size_t count() const {
    std::lock_guard lock(mutex);
    return frames.size();
  }

  struct Sent {
    Lane lane;
    CallStreamTarget target;
    PcmBytes frame;
  };
  mutable std::mutex mutex;
  std::vector<Sent> frames;
  std::string failure;  // when set, every frame is refused with it
};

class RecordingEventSink final : public AudioEventSink {
 public:
  Result<void, std::string> emit_capture_health(const CaptureHealthEvent& event) override {
    std::lock_guard lock(mutex);
    events.push_back(event);
    return {};
  }
  std::vector<HealthKind> kinds() const {
    std::lock_guard lock(mutex);
    std::vector<HealthKind> out;
    for (const auto& event : events) out.push_back(event.kind);
    return out;
  }

  mutable std::mutex mutex;
  std::vector<CaptureHealthEvent> events;
};

// Each wait moves the manual clock by its full time-out, then runs the scenario's step for that moment; the step
// answers whether a stop arrived. Every time-out is recorded, so tests can read the worker's back-off.
class ScriptedWait final : public StopWait {
 public:
  using Step = std::function<bool(std::chrono::milliseconds timeout)>;
  ScriptedWait(ManualClock& clock, Step step) : clock_(clock), step_(std::move(step)) {}

  bool wait_for_stop(std::chrono::milliseconds timeout) override {
    waits.push_back(timeout);
    clock_.advance(timeout);
    return step_(timeout);
  }

  std::vector<std::chrono::milliseconds> waits;

 private:
  ManualClock& clock_;
  Step step_;
};

inline std::vector<float> sine(double frequency, double rate, std::size_t count, double amplitude,
                               std::size_t first_sample = 0) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(first_sample + i) / rate;
    out[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * t));
  }
  return out;
}

inline std::vector<std::int16_t> frame_samples(const PcmBytes& frame) {
  std::vector<std::int16_t> out(frame.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(frame[2 * i] | (frame[2 * i + 1] << 8)));
  }
  return out;
}

inline PcmBytes to_pcm(const std::vector<float>& samples) {
  PcmBytes out(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(samples[i] * 32767.0F)));
    out[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  return out;
}

}  // namespace voro::audio::testing
