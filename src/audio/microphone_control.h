#pragma once
// The one native microphone capture of the process and the call stream that owns it: started, queried and
// stopped by the web interface for a live call. A capture that cannot run here answers inactive with a reason,
// which sends the web interface to its own microphone path; only state, ownership and device problems are errors.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/call_stream_handle.h"
#include "audio/microphone_capture.h"
#include "base/clock.h"
#include "platform/audio_capture.h"
#include "protocol/json/record.h"

namespace voro::audio {

struct MicrophoneCaptureState {
  std::mutex mutex;
  std::unique_ptr<MicrophoneCapture> capture;
  std::optional<CallStreamTarget> owner;  // present exactly when a capture is stored
  std::optional<std::string> last_error;  // the last failed start; cleared by a successful one
};

struct MicrophoneCaptureStatus {
  bool active = false;
  std::optional<std::string> reason;
  std::optional<std::string> backend;
  std::optional<std::string> device_id;
  std::optional<std::string> device_name;
  std::optional<bool> is_default;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<MicrophoneCaptureStatus>);

// What a start needs besides the state; all of it outlives the capture.
struct MicrophoneStart {
  platform::AudioCapturePort& port;
  const Clock& clock;
  CallStreamHandle& stream;
};

Result<MicrophoneCaptureStatus, std::string> start_native_microphone_capture(
    MicrophoneCaptureState& state, const MicrophoneStart& start, const std::string& call_id,
    std::uint64_t stream_generation, const std::optional<std::string>& microphone_device_id);

MicrophoneCaptureStatus native_microphone_capture_status(MicrophoneCaptureState& state);

// Stops the capture without waiting when exactly this call id and stream generation own it; otherwise nothing.
void stop_capture_for_target(MicrophoneCaptureState& state, const std::string& call_id,
                             std::uint64_t stream_generation);

// At an account boundary: stops the capture without waiting whatever its owner and clears the owner; the last
// error stays.
void stop_capture_for_account_boundary(MicrophoneCaptureState& state);

}  // namespace voro::audio
