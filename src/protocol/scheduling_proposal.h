#pragma once
// The records of coordinating a meeting by e-mail: open times asked of the Voro service, the proposal registered
// after the e-mail went out, and the recipient's choice.
//
//   POST /v1/scheduling/suggest-slots               SchedulingSuggestSlotsRequest -> SchedulingSuggestSlotsResponse
//   POST /v1/scheduling/proposals                   SchedulingProposalCreateRequest -> SchedulingProposalResponse
//   GET  /v1/scheduling/proposals                   -> a bare array of SchedulingProposalResponse (still waiting)
//   GET  /v1/scheduling/proposals/replied           -> a bare array of SchedulingProposalResponse
//   POST /v1/scheduling/proposals/{id}/select-slot  SchedulingSelectSlotRequest -> SchedulingProposalResponse
//   POST /v1/scheduling/proposals/{id}/booked       {"calendar_event_id": text or null} -> SchedulingProposalResponse
//
// The web interface hands `proposedSlots` and `internalTeam` as lists of ProposedSlot and SchedulingTeamMember
// and `style` as an optional SchedulingProposalStyle; they read with json::from_value, which takes each element
// as an object or as an array of exactly the record's field count. Texts, times included, pass through unchecked.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json/descriptor.h"

namespace voro::protocol {

// One offered time: `label` is what the e-mail and the web interface show.
struct ProposedSlot {
  std::string start_iso;
  std::string end_iso;
  std::string label;
};
const json::RecordDesc& describe(json::Tag<ProposedSlot>);

// How the proposal e-mail words its offer; kOpen offers no times and asks the recipient to name one.
enum class SchedulingProposalStyle : std::uint8_t { kDefault, kToday, kTomorrow, kThisWeek, kOpen };
const json::EnumDesc& describe(json::Tag<SchedulingProposalStyle>);

// A member of the user's team taking part; booking invites those whose `required` is true.
struct SchedulingTeamMember {
  std::string user_id;
  std::string name;
  std::string email;
  bool required = false;
};
const json::RecordDesc& describe(json::Tag<SchedulingTeamMember>);

struct SchedulingSuggestSlotsRequest {
  std::optional<std::int32_t> tz_offset_minutes;  // east of UTC positive
  std::optional<std::string> tz_label;
  std::optional<std::int32_t> duration_minutes;
  SchedulingProposalStyle style = SchedulingProposalStyle::kDefault;
};
const json::RecordDesc& describe(json::Tag<SchedulingSuggestSlotsRequest>);

// `connected` false means the user's calendar is not linked to the Voro service.
struct SchedulingSuggestSlotsResponse {
  bool connected = false;
  std::vector<ProposedSlot> slots;
};
const json::RecordDesc& describe(json::Tag<SchedulingSuggestSlotsResponse>);

struct SchedulingProposalCreateRequest {
  std::optional<std::string> contact_id;
  std::optional<std::string> company_id;
  std::string recipient_email;
  std::string recipient_name;
  std::optional<std::string> company_name;
  std::optional<std::string> gmail_thread_id;
  std::optional<std::string> gmail_message_id;
  std::string subject;
  std::string body;
  std::vector<ProposedSlot> proposed_slots;  // empty for the open style
  std::optional<std::int32_t> duration_minutes;
  std::optional<std::int32_t> tz_offset_minutes;
  std::vector<SchedulingTeamMember> internal_team;
  SchedulingProposalStyle style = SchedulingProposalStyle::kDefault;
};
const json::RecordDesc& describe(json::Tag<SchedulingProposalCreateRequest>);

// A proposal as the Voro service keeps it. `selected_slot_index` counts in `proposed_slots`; the service may
// also name a start the proposal never offered (`selected_start_iso`). `status` is the service's own word.
struct SchedulingProposalResponse {
  std::string id;
  std::optional<std::string> contact_id;
  std::optional<std::string> company_id;
  std::string recipient_email;
  std::string recipient_name;
  std::optional<std::string> company_name;
  std::string subject;
  std::string body;
  std::vector<ProposedSlot> proposed_slots;
  std::int32_t duration_minutes = 0;
  std::optional<std::int32_t> tz_offset_minutes;
  std::vector<SchedulingTeamMember> internal_team;
  std::string status;
  std::optional<std::int32_t> selected_slot_index;
  std::optional<std::string> selected_start_iso;
  std::optional<std::string> reply_snippet;
  std::string created_at;
  bool calendar_checked = false;
  bool calendar_conflict = false;
  std::optional<std::string> conflict_event_title;
  std::vector<ProposedSlot> alternative_slots;  // offered instead when the chosen time conflicts
};
const json::RecordDesc& describe(json::Tag<SchedulingProposalResponse>);

struct SchedulingSelectSlotRequest {
  std::uint64_t slot_index = 0;
};
const json::RecordDesc& describe(json::Tag<SchedulingSelectSlotRequest>);

}  // namespace voro::protocol
