#pragma once
// Audio capture through the sound server (PulseAudio, or PipeWire through its Pulse layer). The microphone is a
// record stream on an input source; what the machine plays is a record stream on the chosen output's monitor
// (the default output's when none is chosen or it is gone); a tap records the monitor of one chosen output at
// that output's own rate. A monitor cannot leave one program out, so the call's lane also carries this program's
// own sounds. The device lists, the access check and the probe answer from what a watch thread saw last, so they
// never wait for the server; a stream opens only while the watch reaches the server (asking while it does not makes
// it try again at once, so a capture that keeps trying finds a restarted server as soon as it is back).
//
// Each running stream has its own connection and loop thread, so a sink blocked on a full queue stalls only its
// own lane. Streams never follow a device that goes away: they end, say so at once, and the capture opens a new
// one. Every request to the server has a deadline; nothing stays connected while no stream runs.

#include <chrono>
#include <memory>

#include "platform/audio_capture.h"
#include "platform/linux/sound_server_watch.h"

namespace voro::platform::linux_adapter {

class PulseAudioCapture final : public AudioCapturePort {
 public:
  // `retry`: how long the device watch waits between tries while no sound server answers.
  explicit PulseAudioCapture(std::chrono::milliseconds request_limit = std::chrono::seconds(4),
                             RetryDelays retry = {});
  ~PulseAudioCapture() override;
  PulseAudioCapture(const PulseAudioCapture&) = delete;
  PulseAudioCapture& operator=(const PulseAudioCapture&) = delete;

  // The stream's sink is called on the stream's loop thread; stop() and destruction must not be called from it.
  Result<std::unique_ptr<AudioCaptureStream>, std::string> open_stream(const CaptureRequest& request,
                                                                      AudioCaptureSink& sink) override;
  // The sources that are not monitors of an output, in the server's order; empty when no server answers.
  std::vector<InputDevice> input_devices() override;
  std::optional<InputDevice> default_input_device() override;
  // The outputs (sinks) in the server's order.
  Result<OutputDevices, std::string> output_devices() override;
  // The sound server has no per-program permission: recording is allowed exactly while the server answers.
  bool capture_access_granted() override;
  bool supports_native_microphone() override { return true; }
  // Whether the server answers with a default output that has a monitor.
  Result<void, std::string> probe_process_tap() override;

 private:
  std::chrono::milliseconds request_limit_;
  std::unique_ptr<SoundServerWatch> watch_;
};

}  // namespace voro::platform::linux_adapter
