#pragma once
// The Voro service's attention decision for one inbox loop: the queue it files the loop in, what the user is
// asked to do, how urgent it is, who may see it, and which effects marking it done may have. It rides inside
// the rows of the command stack and the needs-you list and reaches the web interface unchanged; the web
// interface sends `decision_id` back to mark the decision done (inbox_action.h).

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/json/descriptor.h"

namespace voro::protocol {

enum class AttentionQueue : std::uint8_t { kNeedsYou, kWaiting, kOther, kVoroHandled };
const json::EnumDesc& describe(json::Tag<AttentionQueue>);

enum class AttentionAction : std::uint8_t {
  kReply,
  kCalendarReview,
  kAttachAndSend,
  kApprove,
  kReview,
  kUpdateCrm,
  kDraftNudge,
  kWait,
  kMarkDone,
  kNone,
};
const json::EnumDesc& describe(json::Tag<AttentionAction>);

// From most to least urgent.
enum class AttentionPriority : std::uint8_t { kHigh, kNormal, kLow, kNone };
const json::EnumDesc& describe(json::Tag<AttentionPriority>);

enum class AttentionVisibility : std::uint8_t { kOwnerPrivate, kTeamRelationship };
const json::EnumDesc& describe(json::Tag<AttentionVisibility>);

// Every field defaults to false, so an empty object and an empty array both read as "no effects allowed".
struct AttentionAllowedEffects {
  bool mailbox_disposition = false;  // marking done may also file the mail in the mailbox
  bool complete_shared = false;      // marking done may also complete the team's shared item
  bool draft_reply = false;
};
const json::RecordDesc& describe(json::Tag<AttentionAllowedEffects>);

struct InboxAttentionFields {
  std::string decision_id;  // fills /v1/inbox/attention/{}/mark-done
  std::string thread_revision;
  AttentionQueue queue = AttentionQueue::kNeedsYou;
  AttentionAction action = AttentionAction::kReply;
  AttentionPriority priority = AttentionPriority::kHigh;
  AttentionVisibility visibility = AttentionVisibility::kOwnerPrivate;
  std::optional<std::string> reason_code;
  std::optional<std::string> explanation;
  AttentionAllowedEffects allowed_effects;  // absent reads all false and is still written
  std::optional<std::string> assignee_user_id;
  std::optional<std::string> due_at;
  std::optional<bool> label_mutation_pending;  // none is left out, never written as false
};
const json::RecordDesc& describe(json::Tag<InboxAttentionFields>);

}  // namespace voro::protocol
