#include "audio/capture_health.h"

namespace voro::audio {

std::optional<HealthKind> note_frame_accepted(CaptureHealthFlags& flags) {
  const bool recovering = flags.gap_reported.exchange(false);
  const bool first_sent = flags.first_pcm_sent.exchange(true);
  if (recovering) return HealthKind::CallbackRecovered;
  if (!first_sent) return HealthKind::FirstPcm;
  return std::nullopt;
}

std::string_view health_event_name(HealthKind kind) {
  switch (kind) {
    case HealthKind::FirstPcm: return "first_pcm";
    case HealthKind::CallbackGap: return "callback_gap";
    case HealthKind::CallbackRecovered: return "callback_recovered";
  }
  return "first_pcm";
}

std::string_view health_status(HealthKind kind) { return kind == HealthKind::CallbackGap ? "failed" : "active"; }

std::optional<std::string_view> health_message(Lane lane, HealthKind kind) {
  const bool rep = lane == Lane::Rep;
  switch (kind) {
    case HealthKind::FirstPcm: return std::nullopt;
    case HealthKind::CallbackGap:
      return rep ? "Native microphone capture stopped receiving PCM callbacks. Voro is attempting recovery."
                 : "Customer audio capture stopped receiving PCM callbacks. Voro is attempting recovery.";
    case HealthKind::CallbackRecovered:
      return rep ? "Native microphone capture recovered." : "Customer audio capture recovered.";
  }
  return std::nullopt;
}

nlohmann::json capture_health_payload(const CaptureHealthEvent& event) {
  nlohmann::json payload{
      {"call_id", event.call_id},
      {"stream_generation", event.stream_generation},
      {"source", lane_source(event.source)},
      {"status", health_status(event.kind)},
      {"health_event", health_event_name(event.kind)},
      {"message", nullptr},
      {"sample_rate", kLaneSampleRate},
      {"backend", event.backend},
  };
  if (const auto message = health_message(event.source, event.kind)) payload["message"] = *message;
  if (event.device_id) payload["device_id"] = *event.device_id;
  if (event.device_name) payload["device_name"] = *event.device_name;
  return payload;
}

}  // namespace voro::audio
