#include "audio/microphone_stream.h"

#include "audio/capture_stream.h"
#include "base/log.h"

namespace voro::audio {

void emit_rep_health(CaptureLink& link, HealthKind kind, const platform::InputDevice& device) {
  const CaptureHealthEvent event{link.target.call_id, link.target.stream_generation, Lane::Rep, kind,
                                 std::string(kMicrophoneBackend), device.id, device.name};
  if (auto emitted = link.events.emit_capture_health(event); !emitted) {
    log::warn(kMicrophoneLogTarget, "failed to emit rep audio health", {{"error", emitted.error()}});
  }
}

MicrophoneChunker::MicrophoneChunker(std::shared_ptr<CaptureLink> link, platform::InputDevice device)
    : link_(std::move(link)), device_(std::move(device)) {}

void MicrophoneChunker::on_audio(const platform::AudioDelivery& delivery) {
  std::lock_guard lock(mutex_);
  frames_.clear();
  // Only deliveries that yield lane samples count as progress for the watchdog.
  if (converter_.convert(delivery, frames_) == 0) return;
  link_->callbacks.fetch_add(1);
  for (PcmBytes& frame : frames_) {
    if (auto kind = silence_.note_frame(frame)) emit_rep_health(*link_, *kind, device_);
    if (auto released = holdback_.push(std::move(frame))) release(std::move(*released));
  }
}

void MicrophoneChunker::flush_held() {
  std::lock_guard lock(mutex_);
  for (PcmBytes& frame : holdback_.take_all()) release(std::move(frame));
}

void MicrophoneChunker::discard_held() {
  std::lock_guard lock(mutex_);
  holdback_.clear();
}

void MicrophoneChunker::release(PcmBytes frame) {
  if (auto queued = link_->frames.enqueue_frame(Lane::Rep, link_->target, std::move(frame)); !queued) {
    log::debug(kMicrophoneLogTarget, "native microphone enqueue failed", {{"error", queued.error()}});
    return;
  }
  if (auto kind = note_frame_accepted(link_->health)) emit_rep_health(*link_, *kind, device_);
}

Result<MicrophoneStream, std::string> create_microphone_stream(platform::AudioCapturePort& port,
                                                               std::shared_ptr<CaptureLink> link,
                                                               const platform::InputDevice& device) {
  MicrophoneStream stream;
  stream.chunker = std::make_unique<MicrophoneChunker>(std::move(link), device);
  const platform::CaptureRequest request{platform::CaptureSourceKind::Microphone, device.id, 48000, 1};
  auto native = open_capture_stream(port, request, *stream.chunker);
  if (!native) return err(std::move(native.error()));
  stream.native = std::move(native.value());
  return stream;
}

}  // namespace voro::audio
