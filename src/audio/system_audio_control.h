#pragma once
// The capture of the call's audio (the customer lane) for one live call stream: which of the two backends runs,
// which stream owns it, and why the last start found none. A start that finds no working backend answers
// inactive with the reasons and emits the start failure; only state and ownership problems are errors.

#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "audio/call_stream_handle.h"
#include "audio/customer_capture.h"
#include "base/clock.h"
#include "platform/audio_capture.h"
#include "platform/event_emitter.h"
#include "protocol/json/record.h"

namespace voro::audio {

inline constexpr std::string_view kDegradedReason =
    "customer_audio_unavailable: FaceTime and Phone audio needs system audio recording permission. Grant it in "
    "Settings, then restart the call.";

struct SystemAudioState {
  std::mutex mutex;
  std::unique_ptr<CustomerCapture> capture;
  std::optional<CallStreamTarget> owner;
  std::optional<std::string> reason;  // why the last start found no backend; cleared by a successful start
  std::optional<std::string> backend;  // the backend of the last successful start
  std::optional<std::string> degraded_reason;
};

struct SystemAudioCaptureStatus {
  bool active = false;
  std::optional<std::string> reason;
  bool permission_denied = false;
  std::optional<std::string> backend;
  std::optional<std::string> degraded_reason;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<SystemAudioCaptureStatus>);

// What a start needs besides the state; all of it outlives the capture.
struct SystemAudioStart {
  platform::AudioCapturePort& port;
  const Clock& clock;
  CallStreamHandle& stream;
  platform::EventEmitter& events;
  // The user's speaker setting, read once per start.
  std::optional<std::string> preferred_speaker;
  // Called once a tap starts: recording what other programs play is known to work.
  std::function<void()> on_tap_started;
};

Result<SystemAudioCaptureStatus, std::string> start_system_audio_capture(SystemAudioState& state,
                                                                         const SystemAudioStart& start,
                                                                         const std::string& call_id,
                                                                         std::uint64_t stream_generation,
                                                                         const std::optional<std::string>& platform);

SystemAudioCaptureStatus system_audio_capture_status(SystemAudioState& state);

// Stops the capture without waiting when exactly this call id and stream generation own it; otherwise nothing.
void stop_capture_for_target(SystemAudioState& state, const std::string& call_id, std::uint64_t stream_generation);

// At an account boundary: stops the capture without waiting whatever its owner and clears the owner.
void stop_capture_for_account_boundary(SystemAudioState& state);

// Whether a reason names a permission denial.
bool permission_denied_reason(std::string_view reason);

// The payload of the start failure on "voro://call-audio-status".
nlohmann::json capture_start_failed_payload(const CallStreamTarget& target);

}  // namespace voro::audio
