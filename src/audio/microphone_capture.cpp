#include "audio/microphone_capture.h"

#include <algorithm>

#include "audio/capture_stream.h"
#include "base/log.h"
#include "base/text.h"

namespace voro::audio {
namespace {

constexpr std::string_view kNoDefaultMicrophone = "the sound server did not report a default microphone";

}  // namespace

Result<platform::InputDevice, std::string> resolve_input_device(platform::AudioCapturePort& port,
                                                                const std::optional<std::string>& preferred_id) {
  const std::string wanted = preferred_id ? std::string(trim(*preferred_id)) : std::string();
  if (!wanted.empty()) {
    for (auto& device : port.input_devices()) {
      if (device.id == wanted) return device;
    }
    return err(std::string(
        "The selected microphone is no longer available. Choose another input in Voro Settings."));
  }
  if (auto device = port.default_input_device()) return *device;
  return err(std::string(kNoDefaultMicrophone));
}

std::chrono::milliseconds microphone_recovery_delay(std::uint32_t attempt, bool switch_pending) {
  if (switch_pending) {
    if (attempt == 0) return std::chrono::milliseconds{50};
    --attempt;
  }
  return std::chrono::milliseconds{500} * (1 << std::min<std::uint32_t>(attempt, 3));
}

MicrophoneWorker::MicrophoneWorker(platform::AudioCapturePort& port, const Clock& clock, std::shared_ptr<CaptureLink> link,
                                   std::shared_ptr<SharedInputRoute> route, MicrophoneStream stream,
                                   platform::InputDevice device, bool follow_default)
    : port_(port),
      clock_(clock),
      link_(std::move(link)),
      route_(std::move(route)),
      stream_(std::move(stream)),
      device_(std::move(device)),
      follow_default_(follow_default) {}

void MicrophoneWorker::run(StopWait& stop) {
  seen_callbacks_ = link_->callbacks.load(std::memory_order_acquire);
  last_progress_ = clock_.now();
  while (!stop.wait_for_stop(kTick)) {
    const std::uint64_t callbacks = link_->callbacks.load(std::memory_order_acquire);
    if (callbacks != seen_callbacks_) {
      seen_callbacks_ = callbacks;
      last_progress_ = clock_.now();
    }
    std::optional<platform::InputDevice> switch_to;
    if (follow_default_) {
      auto current_default = port_.default_input_device();
      if (current_default && current_default->id != device_.id) switch_to = std::move(current_default);
    }
    const bool ended = !stream_stopped_ && stream_.native->ended();
    const bool gap =
        ended || std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - last_progress_) > kGapAfter;
    if (!gap && !switch_to) continue;
    if (!gap) {
      log::info(kMicrophoneLogTarget, "system default microphone changed; following the new input",
                {{"from_device_id", device_.id}, {"to_device_id", switch_to->id}});
      stop_stream();
      // The held frames are good audio from the old input: send them before the new one starts.
      stream_.chunker->flush_held();
      report_gap();
    } else {
      report_gap();
      log::warn(kMicrophoneLogTarget, "native microphone callbacks stopped; recreating capture stream",
                {{"device_id", device_.id}, {"stream_ended", ended}});
      stop_stream();
      stream_.chunker->discard_held();
    }
    if (!recover(stop, switch_to.has_value(), ended)) break;
  }
  shut_down();
}

bool MicrophoneWorker::recover(StopWait& stop, bool switch_pending, bool stream_ended) {
  std::string last_error;
  // The quick tries after an ended stream repeat one failure four times a second: it is told once.
  const auto warn_failed = [&](std::string_view warning, std::uint32_t attempt, std::string error) {
    if (!stream_ended || error != last_error) {
      log::warn(kMicrophoneLogTarget, warning, {{"attempt", attempt}, {"error", error}});
    }
    last_error = std::move(error);
  };
  for (std::uint32_t attempt = 0;; attempt = next_attempt(attempt)) {
    const auto delay = stream_ended ? ended_stream_delay(attempt) : microphone_recovery_delay(attempt, switch_pending);
    if (stop.wait_for_stop(delay)) return false;
    auto device = recovery_device();
    if (!device) {
      warn_failed("native microphone device recovery attempt failed", attempt, std::move(device.error()));
      continue;
    }
    auto created = create_microphone_stream(port_, link_, *device);
    if (!created) {
      warn_failed("native microphone stream recovery attempt failed", attempt, std::move(created.error()));
      continue;
    }
    stream_ = std::move(created.value());
    stream_stopped_ = false;
    device_ = std::move(device.value());
    {
      std::lock_guard lock(route_->mutex);
      route_->route = InputRoute{device_.id, device_.name, device_.is_default};
    }
    seen_callbacks_ = link_->callbacks.load(std::memory_order_acquire);
    last_progress_ = clock_.now();
    return true;
  }
}

Result<platform::InputDevice, std::string> MicrophoneWorker::recovery_device() {
  if (!follow_default_) {
    auto preferred = resolve_input_device(port_, device_.id);
    if (preferred) return preferred;
    log::info(kMicrophoneLogTarget, "preferred microphone disconnected; falling back to system default",
              {{"device_id", device_.id}});
    // A fixed device that is gone never comes back on its own; from here on the capture follows the default.
    follow_default_ = true;
  }
  if (auto device = port_.default_input_device()) return *device;
  return err(std::string(kNoDefaultMicrophone));
}

void MicrophoneWorker::report_gap() {
  if (note_gap(link_->health)) emit_rep_health(*link_, HealthKind::CallbackGap, device_);
}

void MicrophoneWorker::stop_stream() {
  if (stream_stopped_) return;
  stop_capture_stream(*stream_.native, kMicrophoneLogTarget, "native microphone stop_capture failed");
  stream_stopped_ = true;
}

void MicrophoneWorker::shut_down() {
  stop_stream();
  stream_.chunker->flush_held();
  stream_ = MicrophoneStream{};
}

Result<std::unique_ptr<MicrophoneCapture>, std::string> MicrophoneCapture::start(
    platform::AudioCapturePort& port, const Clock& clock, LaneFrameSink& frames, AudioEventSink& events,
    CallStreamTarget target, const platform::InputDevice& device, bool follow_default) {
  auto link = std::make_shared<CaptureLink>(std::move(target), frames, events);
  auto stream = create_microphone_stream(port, link, device);
  if (!stream) return err(std::move(stream.error()));
  auto route = std::make_shared<SharedInputRoute>();
  route->route = InputRoute{device.id, device.name, device.is_default};
  auto worker = std::make_shared<MicrophoneWorker>(port, clock, link, route, std::move(stream.value()), device,
                                                   follow_default);
  auto launched = CaptureWorker::launch([worker](StopWait& stop) { worker->run(stop); },
                                        {kMicrophoneLogTarget, "native microphone worker panicked during teardown"});
  if (!launched) return err(std::move(launched.error()));
  return std::unique_ptr<MicrophoneCapture>(new MicrophoneCapture(std::move(route), std::move(launched.value())));
}

InputRoute MicrophoneCapture::device_snapshot() const {
  std::lock_guard lock(route_->mutex);
  return route_->route;
}

void MicrophoneCapture::stop_detached(std::unique_ptr<MicrophoneCapture> capture) {
  if (capture) CaptureWorker::stop_detached(std::move(capture->worker_));
}

}  // namespace voro::audio
