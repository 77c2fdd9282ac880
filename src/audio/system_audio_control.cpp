#include "audio/system_audio_control.h"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "audio/capture_health.h"
#include "audio/frame_format.h"
#include "base/log.h"
#include "base/text.h"

namespace voro::audio {
namespace {

constexpr std::string_view kSystemAudioControlLogTarget = "voro_desktop_lib::system_audio";

constexpr std::array<std::string_view, 6> kPermissionPhrases{
    "permission", "not authorized", "not permitted", "user declined", "declined tcc", "tcc denied"};

bool tap_first(const std::optional<std::string>& platform) {
  if (!platform) return false;
  const std::string lower = ascii_lower(*platform);
  return lower == "facetime" || lower == "phone";
}

SystemAudioCaptureStatus status_of(const SystemAudioState& state, bool active) {
  const bool denied = state.reason && permission_denied_reason(*state.reason);
  return SystemAudioCaptureStatus{active, state.reason, denied, state.backend, state.degraded_reason};
}

}  // namespace

const protocol::json::RecordDesc& describe(protocol::json::Tag<SystemAudioCaptureStatus>) {
  namespace json = protocol::json;
  static const json::RecordDesc desc = json::record<SystemAudioCaptureStatus>("SystemAudioCaptureStatus", {
      json::required<&SystemAudioCaptureStatus::active>("active"),
      json::optional<&SystemAudioCaptureStatus::reason>("reason").null_when_none(),
      json::required<&SystemAudioCaptureStatus::permission_denied>("permission_denied"),
      json::optional<&SystemAudioCaptureStatus::backend>("backend"),
      json::optional<&SystemAudioCaptureStatus::degraded_reason>("degraded_reason"),
  });
  return desc;
}

bool permission_denied_reason(std::string_view reason) {
  const std::string lower = ascii_lower(reason);
  for (const auto phrase : kPermissionPhrases) {
    if (lower.find(phrase) != std::string::npos) return true;
  }
  return false;
}

nlohmann::json capture_start_failed_payload(const CallStreamTarget& target) {
  return nlohmann::json{
      {"call_id", target.call_id},
      {"stream_generation", target.stream_generation},
      {"source", "customer"},
      {"stage", "capture"},
      {"status", "failed"},
      {"health_event", "capture_start_failed"},
      {"message",
       "Voro is not receiving guest audio. Check Screen & System Audio Recording access and the selected output, "
       "then retry."},
      {"sample_rate", kLaneSampleRate},
  };
}

Result<SystemAudioCaptureStatus, std::string> start_system_audio_capture(SystemAudioState& state,
                                                                         const SystemAudioStart& start,
                                                                         const std::string& call_id,
                                                                         std::uint64_t stream_generation,
                                                                         const std::optional<std::string>& platform) {
  const bool access = start.port.capture_access_granted();
  std::lock_guard lock(state.mutex);
  auto target = start.stream.call_stream_target(call_id, stream_generation);
  if (!target) return err(std::move(target.error()));
  if (state.capture) {
    if (state.owner != *target) return err(std::string("system audio capture belongs to another call stream"));
    if (state.capture->running()) return status_of(state, true);
    // The worker ended on its own: replace it.
    state.capture->stop();
    state.capture.reset();
    state.owner.reset();
  }

  const bool tap_is_first = tap_first(platform);
  const std::array<const CustomerBackend*, 2> order =
      tap_is_first ? std::array{&kProcessTapAudio, &kScreenCaptureAudio}
                   : std::array{&kScreenCaptureAudio, &kProcessTapAudio};
  std::vector<std::string> errors;
  for (const CustomerBackend* backend : order) {
    const bool is_tap = backend == &kProcessTapAudio;
    if (!is_tap && !access) {
      errors.push_back(fmt::format("{}: permission_preflight_failed", backend->name));
      continue;
    }
    auto capture = CustomerCapture::start(start.port, start.clock, *backend, start.stream.frames(),
                                          start.stream.events(), *target, start.preferred_speaker);
    if (!capture) {
      log::info(kSystemAudioControlLogTarget, "system audio backend unavailable",
                {{"backend", std::string(backend->log_name)}, {"error", capture.error()}});
      errors.push_back(fmt::format("{}: {}", backend->name, capture.error()));
      continue;
    }
    if (is_tap && start.on_tap_started) start.on_tap_started();
    std::optional<std::string> degraded;
    if (tap_is_first && !is_tap) degraded = std::string(kDegradedReason);
    state.capture = std::move(capture.value());
    state.owner = *target;
    state.reason.reset();
    state.backend = std::string(backend->name);
    state.degraded_reason = degraded;
    const std::string platform_name = platform.value_or("unknown");
    const std::string source(backend->log_name);
    if (degraded) {
      log::warn(kSystemAudioControlLogTarget, "system audio capture started without customer audio",
                {{"backend", source}, {"platform", platform_name}, {"reason", *degraded}});
    } else {
      log::info(kSystemAudioControlLogTarget, "system audio capture started",
                {{"backend", source}, {"platform", platform_name}});
    }
    return status_of(state, true);
  }

  std::string reason = "capture_failed: ";
  for (std::size_t i = 0; i < errors.size(); ++i) reason += (i == 0 ? "" : "; ") + errors[i];
  state.reason = reason;
  state.backend.reset();
  state.degraded_reason.reset();
  log::warn(kSystemAudioControlLogTarget, "system audio capture unavailable", {{"reason", reason}});
  if (auto emitted = start.events.emit(kCallAudioStatusEvent, capture_start_failed_payload(*target)); !emitted) {
    log::warn(kSystemAudioControlLogTarget, "failed to emit customer capture startup failure",
              {{"error", emitted.error()}});
  }
  return status_of(state, false);
}

SystemAudioCaptureStatus system_audio_capture_status(SystemAudioState& state) {
  std::lock_guard lock(state.mutex);
  return status_of(state, state.capture && state.capture->running());
}

void stop_capture_for_target(SystemAudioState& state, const std::string& call_id, std::uint64_t stream_generation) {
  std::lock_guard lock(state.mutex);
  if (!state.owner || state.owner->call_id != call_id || state.owner->stream_generation != stream_generation) return;
  CustomerCapture::stop_detached(std::move(state.capture));
  state.owner.reset();
}

void stop_capture_for_account_boundary(SystemAudioState& state) {
  std::lock_guard lock(state.mutex);
  CustomerCapture::stop_detached(std::move(state.capture));
  state.owner.reset();
}

}  // namespace voro::audio
