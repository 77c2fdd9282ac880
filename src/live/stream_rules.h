#pragma once
// The pure rules of the live call stream: which service replies are housekeeping, how a dropped message is named
// in the log, when a lane counts as ready for transcription, whether a signal belongs to the stream's scope, and
// which Voice Focus profiles exist.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/uuid.h"
#include "protocol/live_notes.h"

namespace voro::live {

// A JSON object whose "type" is "pong" or "ack": the service's housekeeping replies, never forwarded.
bool ignorable_call_stream_control(std::string_view text);

// For the log line of a message that did not read: its "type" when it names a forwarded kind, else "unknown".
std::string_view dropped_message_kind(std::string_view text);

struct TranscriptionReadiness {
  bool rep = false;
  bool customer = false;
  friend bool operator==(const TranscriptionReadiness&, const TranscriptionReadiness&) = default;
};

// The lanes' readiness after an audio status of the current stream. Only the "transcription" stage counts; the
// rep lane is ready only for the rate and profile the stream announced.
TranscriptionReadiness readiness_after(const protocol::live::AudioStatusMessage& status,
                                       std::uint32_t rep_sample_rate, const std::optional<std::string>& rep_voice_focus,
                                       TranscriptionReadiness current);

// The stream's authenticated team, agent and call.
struct CallStreamScope {
  Uuid team_id{};
  Uuid agent_id{};
  Uuid call_id{};
};

// The first part of a signal's scope that is not the stream's ("team", "agent", "call"; a text that is no UUID
// is a mismatch), or none when the signal belongs to the stream. The contact is not compared.
std::optional<std::string_view> signal_scope_mismatch(const protocol::live::SignalScope& scope,
                                                      const CallStreamScope& stream);

// None stays none; otherwise trimmed and lower-cased: blank is none, "far-field" and "near-field" pass.
Result<std::optional<std::string>, std::string> validate_voice_focus(const std::optional<std::string>& profile);

}  // namespace voro::live
