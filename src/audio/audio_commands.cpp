#include "audio/audio_commands.h"

#include <optional>
#include <string>
#include <vector>

#include "audio/audio_devices.h"
#include "audio/microphone_control.h"
#include "audio/page_microphone.h"
#include "audio/system_audio_control.h"
#include "services/app_prefs.h"
#include "services/audio_capture_probe.h"

namespace voro::audio {

void register_audio_states(ipc::StateRegistry& states) {
  states.emplace<MicrophoneCaptureState>();
  states.emplace<SystemAudioState>();
  states.emplace<PageMicrophone>();
}

void register_audio_commands(ipc::Dispatcher& commands, const AudioCommandPorts& ports) {
  using ipc::arg;
  using ipc::optional_arg;
  using ipc::state;
  platform::AudioCapturePort& port = ports.port;
  const Clock& clock = ports.clock;
  net::Runtime& runtime = ports.runtime;

  commands.sync("list_audio_output_devices",
                [&port]() -> Result<std::vector<AudioOutputDevice>, std::string> {
                  auto outputs = port.output_devices();
                  if (!outputs) return err(std::move(outputs.error()));
                  return list_output_devices(*outputs);
                });

  commands.async(
      "start_native_microphone_capture",
      [&port, &clock, &runtime](const std::string& call_id, std::uint64_t stream_generation,
                                const std::optional<std::string>& device_id, CallStreamHandle& stream,
                                MicrophoneCaptureState& microphone)
          -> ipc::Task<Result<MicrophoneCaptureStatus, std::string>> {
        co_return co_await runtime.run_blocking([&] {
          return start_native_microphone_capture(microphone, MicrophoneStart{port, clock, stream}, call_id,
                                                 stream_generation, device_id);
        });
      },
      arg<std::string>("callId"), arg<std::uint64_t>("streamGeneration"),
      optional_arg<std::string>("microphoneDeviceId"), state<CallStreamHandle>("callStream"),
      state<MicrophoneCaptureState>("state"));
  commands.sync(
      "native_microphone_capture_status",
      [](MicrophoneCaptureState& microphone) { return native_microphone_capture_status(microphone); },
      state<MicrophoneCaptureState>("state"));
  commands.sync(
      "stop_native_microphone_capture",
      [](const std::string& call_id, std::uint64_t stream_generation, MicrophoneCaptureState& microphone) {
        stop_capture_for_target(microphone, call_id, stream_generation);
      },
      arg<std::string>("callId"), arg<std::uint64_t>("streamGeneration"), state<MicrophoneCaptureState>("state"));

  commands.async(
      "start_page_microphone",
      [&port, &runtime](ipc::App& app, const ipc::CallingWindow& window, const std::string& use,
                        const std::optional<std::string>& device_id,
                        PageMicrophone& microphone) -> ipc::Task<Result<PageMicrophoneStarted, std::string>> {
        std::shared_ptr<platform::EventEmitter> events = app.events.get();
        PageMicrophoneOwner owner{window.label, use};
        co_return co_await runtime.run_blocking(
            [&] { return microphone.start(port, std::move(events), std::move(owner), device_id); });
      },
      ipc::app_handle(), ipc::calling_window(), arg<std::string>("use"), optional_arg<std::string>("microphoneDeviceId"),
      state<PageMicrophone>("pageMicrophone"));
  commands.async(
      "stop_page_microphone",
      [&runtime](std::uint64_t capture_id, PageMicrophone& microphone) -> ipc::Task<Result<void, std::string>> {
        co_return co_await runtime.run_blocking([&] {
          microphone.stop(capture_id);
          return Result<void, std::string>{};
        });
      },
      arg<std::uint64_t>("captureId"), state<PageMicrophone>("pageMicrophone"));

  commands.async(
      "start_system_audio_capture",
      [&port, &clock, &runtime](ipc::App& app, const std::string& call_id, std::uint64_t stream_generation,
                                CallStreamHandle& stream, SystemAudioState& system_audio,
                                const std::optional<std::string>& platform)
          -> ipc::Task<Result<SystemAudioCaptureStatus, std::string>> {
        std::optional<std::string> speaker;
        if (auto prefs = app.states.get<services::AppPrefsHandle>()) speaker = prefs->speaker_device_id();
        const auto events = app.events.get();
        const SystemAudioStart start{port, clock, stream, *events, std::move(speaker),
                                     [] { services::audio_capture_probe().store(true); }};
        co_return co_await runtime.run_blocking(
            [&] { return start_system_audio_capture(system_audio, start, call_id, stream_generation, platform); });
      },
      ipc::app_handle(), arg<std::string>("callId"), arg<std::uint64_t>("streamGeneration"),
      state<CallStreamHandle>("callStream"), state<SystemAudioState>("systemAudio"),
      optional_arg<std::string>("platform"));
  commands.sync(
      "system_audio_capture_status",
      [](SystemAudioState& system_audio) { return system_audio_capture_status(system_audio); },
      state<SystemAudioState>("systemAudio"));
  commands.sync(
      "stop_system_audio_capture",
      [](const std::string& call_id, std::uint64_t stream_generation, SystemAudioState& system_audio) {
        stop_capture_for_target(system_audio, call_id, stream_generation);
      },
      arg<std::string>("callId"), arg<std::uint64_t>("streamGeneration"), state<SystemAudioState>("systemAudio"));
}

}  // namespace voro::audio
