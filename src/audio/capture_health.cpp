#include "audio/capture_health.h"

namespace voro::audio {

std::optional<HealthKind> note_frame_accepted(CaptureHealthFlags& flags) {
  const bool recovering = flags.gap_reported.exchange(false);
  const bool first_sent = flags.first_pcm_sent.exchange(true);
  if (recovering) return HealthKind::CallbackRecovered;
  if (!first_sent) return HealthKind::FirstPcm;
  return std::nullopt;
}

namespace {

// Below -78 dBFS: digital silence and the last bit of dither, never a voice however quiet.
constexpr int kSilencePeak = 4;

bool is_silent(std::span<const std::uint8_t> frame) {
  for (std::size_t i = 0; i + 1 < frame.size(); i += 2) {
    const auto sample = static_cast<std::int16_t>(frame[i] | (frame[i + 1] << 8));
    if (sample > kSilencePeak || sample < -kSilencePeak) return false;
  }
  return true;
}

}  // namespace

std::optional<HealthKind> SilenceWatch::note_frame(std::span<const std::uint8_t> frame) {
  if (!is_silent(frame)) {
    const bool reported = silent_frames_ >= kSilentFramesBeforeWarning;
    silent_frames_ = 0;
    if (reported) return HealthKind::LaneSound;
    return std::nullopt;
  }
  if (++silent_frames_ == kSilentFramesBeforeWarning) return HealthKind::LaneSilent;
  return std::nullopt;
}

std::string_view health_event_name(HealthKind kind) {
  switch (kind) {
    case HealthKind::FirstPcm: return "first_pcm";
    case HealthKind::CallbackGap: return "callback_gap";
    case HealthKind::CallbackRecovered: return "callback_recovered";
    case HealthKind::LaneSilent: return "lane_silent";
    case HealthKind::LaneSound: return "lane_sound";
  }
  return "first_pcm";
}

std::string_view health_status(HealthKind kind) {
  switch (kind) {
    case HealthKind::CallbackGap: return "failed";
    case HealthKind::LaneSilent: return "warning";
    case HealthKind::FirstPcm:
    case HealthKind::CallbackRecovered:
    case HealthKind::LaneSound: break;
  }
  return "active";
}

std::optional<std::string_view> health_message(Lane lane, HealthKind kind) {
  const bool rep = lane == Lane::Rep;
  switch (kind) {
    case HealthKind::FirstPcm: return std::nullopt;
    case HealthKind::CallbackGap:
      return rep ? "Native microphone capture stopped receiving PCM callbacks. Voro is attempting recovery."
                 : "Customer audio capture stopped receiving PCM callbacks. Voro is attempting recovery.";
    case HealthKind::CallbackRecovered:
      return rep ? "Native microphone capture recovered." : "Customer audio capture recovered.";
    case HealthKind::LaneSilent:
    case HealthKind::LaneSound:
      return rep ? "Voro hears only silence from the microphone. Check the selected input device."
                 : "Voro hears only silence from the call’s audio. Check the speaker output chosen in Settings.";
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
