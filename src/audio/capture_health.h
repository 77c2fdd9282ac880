#pragma once
// Capture health: each lane reports on "voro://call-audio-status" when its first frame reaches the stream, when
// its device stops calling back, when frames flow again after that, and when it has carried nothing but silence
// for a long stretch (a speaker output nobody plays to, a muted input): the device calls back, so only the audio
// itself shows it. Sound after such a stretch reports that too, so the page takes the silence warning back.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "audio/frame_format.h"

namespace voro::audio {

inline constexpr std::string_view kCallAudioStatusEvent = "voro://call-audio-status";

// Shared by a capture's frame path and its worker; both survive every recreation of the capture's stream.
struct CaptureHealthFlags {
  std::atomic<bool> first_pcm_sent{false};  // a frame of this capture was accepted by the stream
  std::atomic<bool> gap_reported{false};    // a gap was reported and no frame has been accepted since
};

enum class HealthKind : std::uint8_t { FirstPcm, CallbackGap, CallbackRecovered, LaneSilent, LaneSound };

// After the stream accepted a frame: the event it earns. A recovery outranks the first frame, so a capture that
// recovers before its first frame never reports first_pcm.
std::optional<HealthKind> note_frame_accepted(CaptureHealthFlags& flags);

// True when a gap is the first since the last accepted frame, i.e. worth an event.
inline bool note_gap(CaptureHealthFlags& flags) { return !flags.gap_reported.exchange(true); }

// 30 s of frames. Counted in frames, so it follows the audio that arrived, not the clock.
inline constexpr std::size_t kSilentFramesBeforeWarning = 300;

// Counts a lane's frames of silence in a row. A call has pauses, so only a long unbroken stretch is worth a
// warning: once per stretch, and again only after sound has come and gone.
class SilenceWatch {
 public:
  // LaneSilent when this frame completes a silent stretch of kSilentFramesBeforeWarning frames; LaneSound when it
  // is the first with sound after a stretch that was reported.
  std::optional<HealthKind> note_frame(std::span<const std::uint8_t> frame);

 private:
  std::size_t silent_frames_ = 0;
};

struct CaptureHealthEvent {
  std::string call_id;
  std::uint64_t stream_generation = 0;
  Lane source = Lane::Rep;
  HealthKind kind = HealthKind::FirstPcm;
  std::string backend;
  // Only the microphone lane names its device.
  std::optional<std::string> device_id;
  std::optional<std::string> device_name;
};

std::string_view health_event_name(HealthKind kind);
std::string_view health_status(HealthKind kind);
// The sentence shown for the event, or nothing for first_pcm. Sound after silence names the silence warning it
// ends, which the page then drops.
std::optional<std::string_view> health_message(Lane lane, HealthKind kind);

// The event's payload as the web interface receives it.
nlohmann::json capture_health_payload(const CaptureHealthEvent& event);

}  // namespace voro::audio
