#include "audio/customer_stream.h"

#include "audio/audio_devices.h"
#include "audio/capture_stream.h"
#include "base/log.h"

namespace voro::audio {

void emit_customer_health(CaptureLink& link, const CustomerBackend& backend, HealthKind kind) {
  const CaptureHealthEvent event{link.target.call_id, link.target.stream_generation, Lane::Customer, kind,
                                 std::string(backend.name), std::nullopt, std::nullopt};
  if (auto emitted = link.events.emit_capture_health(event); !emitted) {
    log::warn(backend.log_target, "failed to emit customer audio health", {{"error", emitted.error()}});
  }
}

CustomerChunker::CustomerChunker(std::shared_ptr<CaptureLink> link, const CustomerBackend& backend)
    : link_(std::move(link)), backend_(backend), converter_(backend.planar_mix) {}

void CustomerChunker::on_audio(const platform::AudioDelivery& delivery) {
  std::lock_guard lock(mutex_);
  // Counted before any format check: a device that calls back is alive, whatever it delivers.
  link_->callbacks.fetch_add(1);
  frames_.clear();
  converter_.convert(delivery, frames_);
  for (PcmBytes& frame : frames_) {
    if (auto kind = silence_.note_frame(frame)) emit_customer_health(*link_, backend_, *kind);
    if (auto queued = link_->frames.enqueue_frame(Lane::Customer, link_->target, std::move(frame)); !queued) {
      log::debug(backend_.log_target, backend_.enqueue_failed, {{"error", queued.error()}});
      continue;
    }
    if (auto kind = note_frame_accepted(link_->health)) emit_customer_health(*link_, backend_, *kind);
  }
}

Result<CustomerStream, std::string> create_customer_stream(platform::AudioCapturePort& port,
                                                           const CustomerBackend& backend,
                                                           std::shared_ptr<CaptureLink> link,
                                                           const std::optional<std::string>& preferred_output) {
  platform::CaptureRequest request{backend.source, {}, 48000, 2};
  const bool screen_capture = backend.source == platform::CaptureSourceKind::SystemAudio;
  // Asked again at every recovery: access can be withdrawn during a call.
  if (screen_capture && !port.capture_access_granted()) {
    return err(std::string("screen_capture_permission_preflight_failed"));
  }
  // The output is chosen again at every open, so a recovery follows an unplugged speaker to the default. The
  // screen-capture path can do without one: it then records what the platform takes for the machine's output.
  auto outputs = port.output_devices();
  auto output = outputs ? resolve_output_uid(*outputs, preferred_output) : err(std::move(outputs.error()));
  if (output) {
    request.device_id = std::move(output.value());
  } else if (!screen_capture) {
    return err(std::move(output.error()));
  }
  if (!screen_capture) request.channels = 1;
  CustomerStream stream;
  stream.chunker = std::make_unique<CustomerChunker>(std::move(link), backend);
  auto native = open_capture_stream(port, request, *stream.chunker);
  if (!native) return err(std::move(native.error()));
  stream.native = std::move(native.value());
  return stream;
}

}  // namespace voro::audio
