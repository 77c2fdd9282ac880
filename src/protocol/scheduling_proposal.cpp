#include "protocol/scheduling_proposal.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::RecordDesc& describe(json::Tag<ProposedSlot>) {
  static const json::RecordDesc desc = json::record<ProposedSlot>("ProposedSlot", {
      json::required<&ProposedSlot::start_iso>("start_iso"),
      json::required<&ProposedSlot::end_iso>("end_iso"),
      json::required<&ProposedSlot::label>("label"),
  });
  return desc;
}

const json::EnumDesc& describe(json::Tag<SchedulingProposalStyle>) {
  static const json::EnumDesc desc =
      json::enumeration<SchedulingProposalStyle>({"default", "today", "tomorrow", "this_week", "open"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<SchedulingTeamMember>) {
  static const json::RecordDesc desc = json::record<SchedulingTeamMember>("SchedulingTeamMember", {
      json::required<&SchedulingTeamMember::user_id>("user_id"),
      json::required<&SchedulingTeamMember::name>("name"),
      json::required<&SchedulingTeamMember::email>("email"),
      json::required<&SchedulingTeamMember::required>("required"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<SchedulingSuggestSlotsRequest>) {
  static const json::RecordDesc desc = json::record<SchedulingSuggestSlotsRequest>("SchedulingSuggestSlotsRequest", {
      json::optional<&SchedulingSuggestSlotsRequest::tz_offset_minutes>("tz_offset_minutes"),
      json::optional<&SchedulingSuggestSlotsRequest::tz_label>("tz_label"),
      json::optional<&SchedulingSuggestSlotsRequest::duration_minutes>("duration_minutes"),
      json::required<&SchedulingSuggestSlotsRequest::style>("style"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<SchedulingSuggestSlotsResponse>) {
  static const json::RecordDesc desc =
      json::record<SchedulingSuggestSlotsResponse>("SchedulingSuggestSlotsResponse", {
          json::required<&SchedulingSuggestSlotsResponse::connected>("connected"),
          json::defaulted<&SchedulingSuggestSlotsResponse::slots>("slots"),
      });
  return desc;
}

const json::RecordDesc& describe(json::Tag<SchedulingProposalCreateRequest>) {
  using R = SchedulingProposalCreateRequest;
  static const json::RecordDesc desc = json::record<R>("SchedulingProposalCreateRequest", {
      json::optional<&R::contact_id>("contact_id"),
      json::optional<&R::company_id>("company_id"),
      json::required<&R::recipient_email>("recipient_email"),
      json::required<&R::recipient_name>("recipient_name"),
      json::optional<&R::company_name>("company_name"),
      json::optional<&R::gmail_thread_id>("gmail_thread_id"),
      json::optional<&R::gmail_message_id>("gmail_message_id"),
      json::required<&R::subject>("subject"),
      json::required<&R::body>("body"),
      json::required<&R::proposed_slots>("proposed_slots"),
      json::optional<&R::duration_minutes>("duration_minutes"),
      json::optional<&R::tz_offset_minutes>("tz_offset_minutes"),
      json::required<&R::internal_team>("internal_team"),
      json::required<&R::style>("style"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<SchedulingProposalResponse>) {
  using R = SchedulingProposalResponse;
  static const json::RecordDesc desc = json::record<R>("SchedulingProposalResponse", {
      json::required<&R::id>("id"),
      json::optional<&R::contact_id>("contact_id"),
      json::optional<&R::company_id>("company_id"),
      json::required<&R::recipient_email>("recipient_email"),
      json::required<&R::recipient_name>("recipient_name"),
      json::optional<&R::company_name>("company_name"),
      json::required<&R::subject>("subject"),
      json::required<&R::body>("body"),
      json::required<&R::proposed_slots>("proposed_slots"),
      json::required<&R::duration_minutes>("duration_minutes"),
      json::optional<&R::tz_offset_minutes>("tz_offset_minutes"),
      json::defaulted<&R::internal_team>("internal_team"),
      json::required<&R::status>("status"),
      json::optional<&R::selected_slot_index>("selected_slot_index"),
      json::optional<&R::selected_start_iso>("selected_start_iso"),
      json::optional<&R::reply_snippet>("reply_snippet"),
      json::required<&R::created_at>("created_at"),
      json::defaulted<&R::calendar_checked>("calendar_checked"),
      json::defaulted<&R::calendar_conflict>("calendar_conflict"),
      json::optional<&R::conflict_event_title>("conflict_event_title"),
      json::defaulted<&R::alternative_slots>("alternative_slots"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<SchedulingSelectSlotRequest>) {
  static const json::RecordDesc desc = json::record<SchedulingSelectSlotRequest>("SchedulingSelectSlotRequest", {
      json::required<&SchedulingSelectSlotRequest::slot_index>("slot_index"),
  });
  return desc;
}

}  // namespace voro::protocol
