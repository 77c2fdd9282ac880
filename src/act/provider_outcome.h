#pragma once
// What became of the action one /v1/composio/execute answer reports on, read the same way by everyone who acts on
// it (a confirmed plan, a proposal send, a booking, an inbox reply), and the one sentence the user is told.
//
// An answer says it in three places: its `status` word, the provider's verdict (`error`, `errors`, `successful`,
// beside the status or inside the JSON its `message` holds) and the provider's evidence (a Gmail message labelled
// SENT, a message kept as a DRAFT, a calendar event's id). They are read in this order, the first that holds
// deciding:
//
//   1. failed   an `error` or `errors` that says anything, `successful` false, or a status word of failure
//               ("failed", "Rejected", "partial_failure", "timed out", ...)
//   2. draft    a Gmail send whose message is labelled DRAFT and not SENT: kept as a draft, not sent
//   3. pending  a status word of waiting ("queued", "pending", "in_progress", ...) or the provider's words for a
//               send it queued ("Email queued for delivery")
//   4. done     a status word of success ("ok", "sent", "created", ...), `successful` true, or the evidence
//   5. pending  anything else: a status word nothing here knows ("accepted", "scheduled"), or none, with nothing
//               that proves it either way, is not confirmed: never done, never failed
//
// Pending texts always carry one of `kPendingMarks`, so that a page shown only the sentence still tells a pending
// outcome from a done one.

#include <array>
#include <string>
#include <string_view>

#include "protocol/composio.h"

namespace voro::act {

enum class ProviderOutcome { kDone, kDraft, kPending, kFailed };

struct StepResult {
  ProviderOutcome outcome;
  std::string text;  // the user's sentence, credentials redacted
};

// `meet_requested`: the step asked for a Meet link, so a created event without one says so.
StepResult judge_composio_answer(std::string_view action, const protocol::ComposioExecuteResponse& answer,
                                 bool meet_requested = false);

// What a Gmail send kept as a draft says.
inline constexpr std::string_view kSavedAsDraft =
    "Gmail saved this as a draft and did not send it. Open Drafts in Gmail to send it.";

// Words in every pending sentence (lower case); the web interface reads the same list.
inline constexpr std::array<std::string_view, 5> kPendingMarks = {"email queued", "send status pending",
                                                                  "finishing send", "retry send", "hasn't confirmed"};
bool is_pending_text(std::string_view text);

}  // namespace voro::act
