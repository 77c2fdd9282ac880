#pragma once
// The microphone of a page, recorded here and handed to the page as 16 kHz 16-bit mono chunks in events: the
// dictation's, the chat's spoken question, the settings' level meter and a call's compatibility capture. A web view
// opens its own microphone on the page's thread, where a sound server that hangs holds every script of the page
// until the server answers; here the open waits on the blocking pool within the audio port's request limit, and a
// failure answers with a line the page shows as it is.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "audio/frame_format.h"
#include "base/result.h"
#include "platform/audio_capture.h"
#include "platform/event_emitter.h"
#include "protocol/json/record.h"

namespace voro::audio {

// {`captureId`, `audioBase64`}: one 100 ms frame of the capture's audio, in the order recorded, to the page that
// started it.
inline constexpr std::string_view kMicrophoneAudioEvent = "voro://microphone-audio";
// {`captureId`}: the capture's microphone stopped for good on its own (its device or the sound server went away),
// after its last frame; the page that started it still stops it.
inline constexpr std::string_view kMicrophoneEndedEvent = "voro://microphone-ended";
inline constexpr std::string_view kNoMicrophone = "No microphone detected. Connect a mic and try again.";
inline constexpr std::string_view kMicrophoneUnavailable = "Microphone unavailable — check the sound settings.";

struct PageMicrophoneStarted {
  std::uint64_t capture_id = 0;
  std::uint32_t sample_rate_hz = kLaneSampleRate;
  std::string device_name;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<PageMicrophoneStarted>);

// What a page records for ("dictation", "question", "level", "call"). A page records one capture per use at a time:
// a start replaces the capture of the same window and use, and leaves the others running (a dictation during a
// call's compatibility capture).
struct PageMicrophoneOwner {
  std::string window;
  std::string use;
  auto operator<=>(const PageMicrophoneOwner&) const = default;
};

// Any thread; the open and the stop may wait for the sound server, so callers run them off the main thread.
class PageMicrophone {
 public:
  PageMicrophone();
  ~PageMicrophone();
  PageMicrophone(const PageMicrophone&) = delete;
  PageMicrophone& operator=(const PageMicrophone&) = delete;

  // Records the preferred input (trimmed) while it is listed, else the default one, and sends its frames to the
  // owner's window. Answers once the stream opened, not once it delivered: a source can take seconds to deliver its
  // first audio (one fed by another device's output, a busy server), and its frames that come before the answer
  // are the capture's all the same. An unknown use is refused. The port outlives the capture.
  Result<PageMicrophoneStarted, std::string> start(platform::AudioCapturePort& port,
                                                   std::shared_ptr<platform::EventEmitter> events,
                                                   PageMicrophoneOwner owner,
                                                   const std::optional<std::string>& device_id);
  // Stops the capture with this id and waits until its last frame was sent; any other id does nothing.
  void stop(std::uint64_t capture_id);

 private:
  struct Capture;
  struct Slot {
    std::uint64_t latest = 0;  // the last start's id: an older start still opening is stale
    std::unique_ptr<Capture> capture;
  };

  std::mutex mutex_;
  std::uint64_t last_id_ = 0;
  std::map<PageMicrophoneOwner, Slot> slots_;
};

}  // namespace voro::audio
