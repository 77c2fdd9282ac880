#pragma once
// The native audio capture facility: streams of float samples from an input device or from what the machine
// plays, and the list of input devices. The audio subsystem turns what arrives here into 16 kHz lanes; an adapter
// only has to describe each native buffer honestly.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace voro::platform {

enum class SampleEncoding : std::uint8_t { Float32, Other };

// The format a stream runs at, as the device reports it.
struct CaptureFormat {
  std::uint32_t sample_rate = 0;
  std::uint32_t channels = 0;
  SampleEncoding encoding = SampleEncoding::Float32;
  // Each channel arrives in a buffer of its own.
  bool non_interleaved = false;
};

// One native buffer: float samples, `channels` of them interleaved per frame.
struct AudioBufferView {
  std::span<const float> samples;
  std::uint32_t channels = 1;
};

// One callback's worth of audio. The buffers stay valid only during the callback.
struct AudioDelivery {
  CaptureFormat format;
  std::span<const AudioBufferView> buffers;
};

// Receives a stream's deliveries on the capture thread, one at a time.
class AudioCaptureSink {
 public:
  virtual ~AudioCaptureSink() = default;
  virtual void on_audio(const AudioDelivery& delivery) = 0;
  // Once, on the capture thread, when a running stream stopped delivering for good on its own (its device or the
  // sound server went away); never after a stop. For an owner with no thread of its own to ask `ended()` on.
  virtual void on_ended() {}
};

enum class CaptureSourceKind : std::uint8_t {
  Microphone,   // an input device, by id
  SystemAudio,  // everything the machine plays, through the screen-capture path
  ProcessTap,   // everything other processes play, through a tap on an output device
};

struct CaptureRequest {
  CaptureSourceKind kind = CaptureSourceKind::Microphone;
  // The input device id for the microphone; the output device whose audio a tap records. The screen-capture
  // path records everything the machine plays; a platform that can record only one output records this one
  // (the default output when it is empty or gone).
  std::string device_id;
  // What the caller would like; the stream's format() says what it got.
  std::uint32_t sample_rate = 48000;
  std::uint32_t channels = 1;
};

// A running native stream. Destroying it guarantees that its sink is never called again.
class AudioCaptureStream {
 public:
  virtual ~AudioCaptureStream() = default;
  virtual CaptureFormat format() const = 0;
  // Stops the deliveries and waits until the device has stopped; a failure is the device's error text.
  virtual Result<void, std::string> stop() = 0;
  // True once the stream stopped delivering for good on its own (its device or the sound server went away), so its
  // owner opens a new one without waiting for the deliveries to be missed. Any thread may ask.
  virtual bool ended() const = 0;
};

struct InputDevice {
  std::string id;
  std::string name;
  bool is_default = false;
};

// An output device as the platform lists it.
struct OutputDevice {
  std::string id;
  std::optional<std::string> name;  // none when the platform could not name it
  std::uint32_t channels = 0;       // output channels; 0 for a device that only records
};

struct OutputDevices {
  std::vector<OutputDevice> devices;  // in the platform's order
  std::optional<std::string> default_id;
};

class AudioCapturePort {
 public:
  virtual ~AudioCapturePort() = default;
  // Starts a stream delivering to `sink`, which must outlive it; a failure is the device's error text.
  virtual Result<std::unique_ptr<AudioCaptureStream>, std::string> open_stream(const CaptureRequest& request,
                                                                              AudioCaptureSink& sink) = 0;
  virtual std::vector<InputDevice> input_devices() = 0;
  virtual std::optional<InputDevice> default_input_device() = 0;
  // Fails with the platform's text when the device list cannot be read.
  virtual Result<OutputDevices, std::string> output_devices() = 0;
  // Whether capturing what the machine plays is permitted; never prompts.
  virtual bool capture_access_granted() = 0;
  // Whether a native microphone stream can run here at all.
  virtual bool supports_native_microphone() = 0;
  // Checks that recording what other processes play works, leaving nothing open; a failure is the platform's text.
  virtual Result<void, std::string> probe_process_tap() = 0;
};

}  // namespace voro::platform
