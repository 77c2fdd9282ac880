#pragma once
// One native microphone stream and the frame path behind it. The microphone lane holds its two newest frames
// back; the worker sends them on a device switch or stop and drops them on a stall.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/capture_link.h"
#include "audio/lane_converter.h"
#include "audio/rep_frame_holdback.h"
#include "platform/audio_capture.h"

namespace voro::audio {

inline constexpr std::string_view kMicrophoneLogTarget = "voro_desktop_lib::microphone_capture::macos";
inline constexpr std::string_view kMicrophoneBackend = "screen_capture_kit_microphone";

// Emits a microphone health event naming the device; a failed emit is only logged.
void emit_rep_health(CaptureLink& link, HealthKind kind, const platform::InputDevice& device);

// The microphone's frame chunker: the stream's sink, fed one delivery at a time on the capture thread.
class MicrophoneChunker final : public platform::AudioCaptureSink {
 public:
  MicrophoneChunker(std::shared_ptr<CaptureLink> link, platform::InputDevice device);

  void on_audio(const platform::AudioDelivery& delivery) override;
  // Sends every held frame, oldest first.
  void flush_held();
  void discard_held();

 private:
  void release(PcmBytes frame);

  std::shared_ptr<CaptureLink> link_;
  platform::InputDevice device_;
  std::mutex mutex_;
  LaneConverter converter_{PlanarMix::FirstTwo};
  RepFrameHoldback holdback_;
  SilenceWatch silence_;
  std::vector<PcmBytes> frames_;
};

struct MicrophoneStream {
  std::unique_ptr<MicrophoneChunker> chunker;
  // Declared after the chunker so it is destroyed first: no callback can reach a released chunker.
  std::unique_ptr<platform::AudioCaptureStream> native;
};

Result<MicrophoneStream, std::string> create_microphone_stream(platform::AudioCapturePort& port,
                                                               std::shared_ptr<CaptureLink> link,
                                                               const platform::InputDevice& device);

}  // namespace voro::audio
