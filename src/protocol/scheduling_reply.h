#pragma once
// The news of open scheduling proposals: the body of POST /v1/scheduling/check-replies (sent with an empty
// object). Each notification names the proposal whose recipient replied, the time the reply chose and what the
// Voro service found in the user's calendar then. Read only; the scheduling commands turn them into previews.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json/descriptor.h"
#include "protocol/scheduling_proposal.h"

namespace voro::protocol {

// Describes the same proposal as SchedulingProposalResponse under other keys: `proposal_id` is its `id`, and
// `slot_index` is unsigned 64-bit where `selected_slot_index` is signed 32-bit. `slot_index` may point past the
// end of `proposed_slots`; readers of it check.
struct SchedulingReplyNotification {
  std::string proposal_id;
  std::string recipient_name;
  std::optional<std::string> company_name;
  std::string reply_snippet;
  std::optional<std::uint64_t> slot_index;
  bool ambiguous = false;  // the service could not tell which time the reply meant
  std::optional<std::string> selected_start_iso;
  std::int32_t duration_minutes = 0;
  std::string recipient_email;
  std::vector<ProposedSlot> proposed_slots;
  std::vector<SchedulingTeamMember> internal_team;
  std::optional<std::string> subject;
  bool calendar_checked = false;
  bool calendar_conflict = false;
  std::optional<std::string> conflict_event_title;
  std::vector<ProposedSlot> alternative_slots;
};
const json::RecordDesc& describe(json::Tag<SchedulingReplyNotification>);

// The notifications are used whatever `connected` holds.
struct SchedulingCheckRepliesResponse {
  bool connected = false;
  std::vector<SchedulingReplyNotification> notifications;
};
const json::RecordDesc& describe(json::Tag<SchedulingCheckRepliesResponse>);

}  // namespace voro::protocol
