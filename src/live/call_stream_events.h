#pragma once
// The payloads of the live call's events, each written as one JSON object in its documented key order: what the
// web interface receives for the service's messages, for audio activity, for a stream's end, and the status
// command's answer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json/raw_json.h"
#include "protocol/json/record.h"
#include "protocol/live_notes.h"

namespace voro::live {

namespace json = protocol::json;
namespace wire = protocol::live;

inline constexpr std::string_view kTranscriptSegmentEvent = "voro://transcript-segment";
inline constexpr std::string_view kLiveNoteBatchEvent = "voro://live-note-batch";
inline constexpr std::string_view kLiveNoteStatusEvent = "voro://live-note-status";
inline constexpr std::string_view kCallAudioStatusEvent = "voro://call-audio-status";
inline constexpr std::string_view kSignalEvent = "voro://signal";
inline constexpr std::string_view kAudioActivityEvent = "voro://audio-activity";
inline constexpr std::string_view kCallStreamEndedEvent = "voro://call-stream-ended";

struct TranscriptSegmentEvent {
  std::string call_id;
  std::uint64_t stream_generation = 0;
  std::string id;
  std::string speaker;
  std::optional<std::int32_t> speaker_index;
  std::vector<wire::TranscriptSpeakerSpan> speaker_spans;
  std::optional<std::string> speaker_name;
  std::string text;
  std::int64_t timestamp_ms = 0;
  bool is_final = false;
};
const json::RecordDesc& describe(json::Tag<TranscriptSegmentEvent>);

// A transcript message of the stream as its event; `speaker_name` from the speaker timeline.
TranscriptSegmentEvent transcript_segment_event(const std::string& call_id, std::uint64_t stream_generation,
                                                const wire::TranscriptMessage& segment,
                                                std::optional<std::string> speaker_name);

struct LiveNoteStatusEvent {
  std::string call_id;
  std::uint64_t stream_generation = 0;
  wire::LiveNoteStatusKind status = wire::LiveNoteStatusKind::kListening;
  std::optional<std::string> updated_at;
};
const json::RecordDesc& describe(json::Tag<LiveNoteStatusEvent>);

// The service's audio status as the web interface receives it; `installed` is not passed on.
struct CallAudioStatusEvent {
  std::string call_id;
  std::uint64_t stream_generation = 0;
  std::string source;
  std::optional<std::string> stage;
  wire::CallAudioStatusKind status = wire::CallAudioStatusKind::kConnecting;
  std::optional<std::string> message;
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::string> voice_focus;
};
const json::RecordDesc& describe(json::Tag<CallAudioStatusEvent>);
// The service's audio status as the page gets it; its message is the service's own text, so credentials in it are
// replaced before it can reach the screen or a log.
CallAudioStatusEvent call_audio_status_event(const std::string& call_id, std::uint64_t stream_generation,
                                             const wire::AudioStatusMessage& status);

// Speech starting or stopping on a lane ("rep" or "customer").
struct AudioActivityEvent {
  std::string call_id;
  std::uint64_t stream_generation = 0;
  std::string source;
  bool active = false;
  std::int64_t at_ms = 0;
};
const json::RecordDesc& describe(json::Tag<AudioActivityEvent>);

// A stream that ended by itself; `error` is null after a clean end.
struct CallStreamEndedEvent {
  std::string call_id;
  std::uint64_t stream_generation = 0;
  std::optional<std::string> error;
};
const json::RecordDesc& describe(json::Tag<CallStreamEndedEvent>);

// The status command's answer.
struct LiveCallStreamStatus {
  bool active = false;
  std::optional<std::string> call_id;
  std::optional<std::uint64_t> stream_generation;
  bool processing_enabled = false;
  bool signals_enabled = false;
};
const json::RecordDesc& describe(json::Tag<LiveCallStreamStatus>);

// `call_id` and `stream_generation`, then the batch's own keys.
json::RawJson live_note_batch_event(const std::string& call_id, std::uint64_t stream_generation,
                                    const wire::LiveNoteBatch& batch);
// The signal's own keys, then `stream_generation`: the call is named in the signal's scope.
json::RawJson signal_event(const wire::LiveSignal& signal, std::uint64_t stream_generation);

}  // namespace voro::live
