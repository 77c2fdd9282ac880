#pragma once
// One native stream of the call's audio and the frame path behind it: every callback counts for the watchdog,
// even one that carries nothing usable, and whole frames go straight to the stream.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/capture_link.h"
#include "audio/customer_backend.h"
#include "audio/lane_converter.h"
#include "platform/audio_capture.h"

namespace voro::audio {

// Emits a customer health event for the backend; a failed emit is only logged.
void emit_customer_health(CaptureLink& link, const CustomerBackend& backend, HealthKind kind);

class CustomerChunker final : public platform::AudioCaptureSink {
 public:
  CustomerChunker(std::shared_ptr<CaptureLink> link, const CustomerBackend& backend);

  void on_audio(const platform::AudioDelivery& delivery) override;

 private:
  std::shared_ptr<CaptureLink> link_;
  const CustomerBackend& backend_;
  std::mutex mutex_;
  LaneConverter converter_;
  std::vector<PcmBytes> frames_;
  SilenceWatch silence_;
};

struct CustomerStream {
  std::unique_ptr<CustomerChunker> chunker;
  // Declared after the chunker so it is destroyed first: no callback can reach a released chunker.
  std::unique_ptr<platform::AudioCaptureStream> native;
};

// Both paths are asked for the preferred output while it exists, else the default output: a tap records it, and
// a screen-capture path that can record only one output records it too. The screen-capture path needs capture
// access. The preferred output is the user's speaker setting.
Result<CustomerStream, std::string> create_customer_stream(platform::AudioCapturePort& port,
                                                           const CustomerBackend& backend,
                                                           std::shared_ptr<CaptureLink> link,
                                                           const std::optional<std::string>& preferred_output);

}  // namespace voro::audio
