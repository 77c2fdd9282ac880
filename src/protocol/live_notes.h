#pragma once
// The live call's server messages: what the Voro service sends over the per-call WebSocket (transcript segments,
// live-note batches and status, coaching signals, audio status, capture-integrity acknowledgements) and the
// records they carry, written again inside the events the web interface receives. Keys are read leniently
// (unknown ones skipped) and values strictly (closed value sets, exact integer widths, hyphenated UUIDs).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "protocol/json/record.h"
#include "protocol/json/uuid_field.h"

namespace voro::protocol::live {

using json::WireUuid;

enum class LiveNoteStatusKind : std::uint8_t { kListening, kExtracting, kUpdated, kUnavailable };
enum class CallAudioStatusKind : std::uint8_t { kConnecting, kActive, kWarning, kFailed };
enum class SignalTier : std::uint8_t { kInstant, kBeat, kAmbient };
enum class SignalRenderMode : std::uint8_t { kPointer, kMove, kAmbient };
enum class SignalLifecycleStatus : std::uint8_t {
  kProposed, kEligible, kShown, kDeferred, kExpired, kSuppressed, kDiscussed, kDismissed
};
enum class SignalSensitivity : std::uint8_t { kStandard, kRelationshipSafe, kRestricted };

const json::EnumDesc& describe(json::Tag<LiveNoteStatusKind>);
const json::EnumDesc& describe(json::Tag<CallAudioStatusKind>);
const json::EnumDesc& describe(json::Tag<SignalTier>);
const json::EnumDesc& describe(json::Tag<SignalRenderMode>);
const json::EnumDesc& describe(json::Tag<SignalLifecycleStatus>);
const json::EnumDesc& describe(json::Tag<SignalSensitivity>);

// A speaker turn inside a segment's text, in code points (end exclusive); the times are 32-bit.
struct TranscriptSpeakerSpan {
  std::int32_t start_char = 0;
  std::int32_t end_char = 0;
  std::optional<std::int32_t> speaker_index;
  std::int32_t started_at_ms = 0;
  std::int32_t ended_at_ms = 0;
};
const json::RecordDesc& describe(json::Tag<TranscriptSpeakerSpan>);

struct LiveNoteItem {
  std::optional<WireUuid> id;
  std::string category;
  std::string text;
  std::vector<WireUuid> source_segment_ids;
  float confidence = 0;
  std::optional<std::int32_t> speaker_index;
  std::optional<std::string> speaker_label;
};
const json::RecordDesc& describe(json::Tag<LiveNoteItem>);

struct LiveNoteBatch {
  WireUuid id;
  std::int32_t sequence = 0;
  std::int32_t started_at_ms = 0;
  std::vector<LiveNoteItem> items;
  std::string created_at;
};
const json::RecordDesc& describe(json::Tag<LiveNoteBatch>);

struct SignalScope {
  std::string team_id;
  std::string agent_id;
  std::string call_id;
  std::optional<std::string> contact_id;
};
const json::RecordDesc& describe(json::Tag<SignalScope>);

struct SignalDeliveryConstraints {
  bool show_while_customer_speaking = false;
  bool hide_while_rep_speaking = false;
  std::uint64_t min_silence_ms = 0;
};
const json::RecordDesc& describe(json::Tag<SignalDeliveryConstraints>);

struct SignalProvenance {
  std::string source_kind;
  std::optional<std::string> source_id;
  std::optional<std::string> source_label;
  std::optional<std::string> source_at;
};
const json::RecordDesc& describe(json::Tag<SignalProvenance>);

struct LiveSignal {
  std::string id;
  SignalTier tier = SignalTier::kInstant;
  std::string move_type;
  std::string text;
  SignalRenderMode render_mode = SignalRenderMode::kPointer;
  SignalLifecycleStatus status = SignalLifecycleStatus::kProposed;
  std::int64_t created_at_ms = 0;
  std::optional<std::int64_t> expires_at_ms;
  std::optional<std::uint64_t> remaining_ttl_ms;
  std::string replacement_key;
  float confidence = 0;
  SignalSensitivity sensitivity = SignalSensitivity::kStandard;
  SignalScope scope;
  SignalDeliveryConstraints constraints;
  SignalProvenance provenance;
};
const json::RecordDesc& describe(json::Tag<LiveSignal>);

// The variants of a server message, one per "type".
struct CaptureIntegrityAck {
  std::string request_id;
};
struct TranscriptMessage {
  std::string id;
  std::string speaker;
  std::optional<std::int32_t> speaker_index;
  std::vector<TranscriptSpeakerSpan> speaker_spans;
  std::string text;
  std::int64_t started_at_ms = 0;
  bool is_final = false;
};
struct LiveNoteBatchMessage {
  LiveNoteBatch batch;
};
// GCC 12 at -O2 warns that this message's optional text may be copied uninitialised when a variant holding it is
// moved, a known false report: the optional's own flag guards its text.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
struct LiveNoteStatusMessage {
  LiveNoteStatusKind status = LiveNoteStatusKind::kListening;
  std::optional<std::string> updated_at;
};
#pragma GCC diagnostic pop
struct SignalMessage {
  LiveSignal signal;
};
struct AudioStatusMessage {
  std::string source;
  std::optional<std::string> stage;
  CallAudioStatusKind status = CallAudioStatusKind::kConnecting;
  std::optional<bool> installed;
  std::optional<std::string> message;
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::string> voice_focus;
};
const json::RecordDesc& describe(json::Tag<CaptureIntegrityAck>);
const json::RecordDesc& describe(json::Tag<TranscriptMessage>);
const json::RecordDesc& describe(json::Tag<LiveNoteBatchMessage>);
const json::RecordDesc& describe(json::Tag<LiveNoteStatusMessage>);
const json::RecordDesc& describe(json::Tag<SignalMessage>);
const json::RecordDesc& describe(json::Tag<AudioStatusMessage>);

// One text frame from the service, tagged by "type". "pong" and "ack" are not messages: the stream ignores them
// before reading.
struct CallStreamServerMessage : std::variant<CaptureIntegrityAck, TranscriptMessage, LiveNoteBatchMessage,
                                              LiveNoteStatusMessage, SignalMessage, AudioStatusMessage> {
  using variant::variant;
};
const json::UnionDesc& describe(json::Tag<CallStreamServerMessage>);

}  // namespace voro::protocol::live
