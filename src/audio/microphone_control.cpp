#include "audio/microphone_control.h"

#include "audio/microphone_stream.h"
#include "base/log.h"
#include "base/text.h"

namespace voro::audio {
namespace {

constexpr std::string_view kMicrophoneControlLogTarget = "voro_desktop_lib::microphone_capture";

MicrophoneCaptureStatus running_status(const MicrophoneCapture& capture, std::optional<std::string> reason) {
  const InputRoute route = capture.device_snapshot();
  return MicrophoneCaptureStatus{capture.running(), std::move(reason), std::string(kMicrophoneBackend),
                                 route.device_id, route.device_name, route.is_default};
}

MicrophoneCaptureStatus inactive(std::string reason) {
  return MicrophoneCaptureStatus{false, std::move(reason), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

}  // namespace

const protocol::json::RecordDesc& describe(protocol::json::Tag<MicrophoneCaptureStatus>) {
  namespace json = protocol::json;
  static const json::RecordDesc desc = json::record<MicrophoneCaptureStatus>("MicrophoneCaptureStatus", {
      json::required<&MicrophoneCaptureStatus::active>("active"),
      json::optional<&MicrophoneCaptureStatus::reason>("reason").null_when_none(),
      json::optional<&MicrophoneCaptureStatus::backend>("backend"),
      json::optional<&MicrophoneCaptureStatus::device_id>("device_id"),
      json::optional<&MicrophoneCaptureStatus::device_name>("device_name"),
      json::optional<&MicrophoneCaptureStatus::is_default>("is_default"),
  });
  return desc;
}

Result<MicrophoneCaptureStatus, std::string> start_native_microphone_capture(
    MicrophoneCaptureState& state, const MicrophoneStart& start, const std::string& call_id,
    std::uint64_t stream_generation, const std::optional<std::string>& microphone_device_id) {
  if (!start.port.capture_access_granted()) {
    return inactive("screen_capture_permission_preflight_failed; using compatibility microphone capture");
  }
  if (!start.port.supports_native_microphone()) {
    return inactive("native microphone capture requires macOS 15 or newer");
  }
  std::lock_guard lock(state.mutex);
  auto target = start.stream.call_stream_target(call_id, stream_generation);
  if (!target) return err(std::move(target.error()));
  if (state.capture) {
    if (state.owner != *target) return err(std::string("microphone capture belongs to another call stream"));
    if (state.capture->running()) return running_status(*state.capture, std::nullopt);
    // The worker ended on its own: replace it.
    state.capture->stop();
    state.capture.reset();
    state.owner.reset();
  }
  std::optional<std::string> preferred;
  if (microphone_device_id) {
    const auto trimmed = trim(*microphone_device_id);
    if (!trimmed.empty()) preferred = std::string(trimmed);
  }
  auto device = resolve_input_device(start.port, preferred);
  if (!device) return err(std::move(device.error()));
  auto capture = MicrophoneCapture::start(start.port, start.clock, start.stream.frames(), start.stream.events(),
                                          *target, *device, !preferred.has_value());
  if (!capture) {
    std::string reason = "native microphone capture failed: " + capture.error();
    log::warn(kMicrophoneControlLogTarget, "native microphone capture unavailable", {{"reason", reason}});
    state.last_error = reason;
    return inactive(std::move(reason));
  }
  state.capture = std::move(capture.value());
  state.owner = std::move(target.value());
  state.last_error.reset();
  return running_status(*state.capture, std::nullopt);
}

MicrophoneCaptureStatus native_microphone_capture_status(MicrophoneCaptureState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.capture) {
    return MicrophoneCaptureStatus{false, state.last_error, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  }
  return running_status(*state.capture, state.last_error);
}

void stop_capture_for_target(MicrophoneCaptureState& state, const std::string& call_id,
                             std::uint64_t stream_generation) {
  std::lock_guard lock(state.mutex);
  if (!state.owner || state.owner->call_id != call_id || state.owner->stream_generation != stream_generation) return;
  MicrophoneCapture::stop_detached(std::move(state.capture));
  state.owner.reset();
}

void stop_capture_for_account_boundary(MicrophoneCaptureState& state) {
  std::lock_guard lock(state.mutex);
  MicrophoneCapture::stop_detached(std::move(state.capture));
  state.owner.reset();
}

}  // namespace voro::audio
