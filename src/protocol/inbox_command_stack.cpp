#include "protocol/inbox_command_stack.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::EnumDesc& describe(json::Tag<InboxLoopSegment>) {
  static const json::EnumDesc desc =
      json::enumeration<InboxLoopSegment>({"now", "waiting", "people", "marketing", "archive"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<InboxLoopType>) {
  static const json::EnumDesc desc = json::enumeration<InboxLoopType>({
      "reply_needed",
      "schedule_book",
      "schedule_repropose",
      "confirm_done",
      "handoff_accept",
      "calendar_conflict",
      "billing_action",
  });
  return desc;
}

const json::EnumDesc& describe(json::Tag<InboxLoopStatusDot>) {
  static const json::EnumDesc desc = json::enumeration<InboxLoopStatusDot>({"needs_you", "waiting", "done", "muted"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<InboxLoopPrimaryAction>) {
  static const json::EnumDesc desc =
      json::enumeration<InboxLoopPrimaryAction>({"draft", "review_draft", "book", "mark_done", "ask", "accept"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<InboxTriageState>) {
  static const json::EnumDesc desc = json::enumeration<InboxTriageState>({"pending", "classified", "failed"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxLoopCapabilities>) {
  static const json::RecordDesc desc = json::record<InboxLoopCapabilities>("InboxLoopCapabilities", {
      json::required<&InboxLoopCapabilities::can_open>("can_open"),
      json::required<&InboxLoopCapabilities::can_reply>("can_reply"),
      json::required<&InboxLoopCapabilities::can_mark_done>("can_mark_done"),
      json::defaulted<&InboxLoopCapabilities::can_mark_unread>("can_mark_unread"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxLoopRow>) {
  static const json::RecordDesc desc = json::record<InboxLoopRow>("InboxLoopRow", {
      json::required<&InboxLoopRow::id>("id"),
      json::required<&InboxLoopRow::segment>("segment"),
      json::required<&InboxLoopRow::loop_type>("loop_type"),
      json::required<&InboxLoopRow::status_dot>("status_dot"),
      json::required<&InboxLoopRow::sender_display>("sender_display"),
      json::optional<&InboxLoopRow::sender_email>("sender_email"),
      json::optional<&InboxLoopRow::company_display>("company_display"),
      json::required<&InboxLoopRow::subject>("subject"),
      json::required<&InboxLoopRow::summary>("summary"),
      json::required<&InboxLoopRow::primary_action>("primary_action"),
      json::optional<&InboxLoopRow::last_message_at>("last_message_at"),
      json::optional<&InboxLoopRow::why_here>("why_here"),
      json::optional<&InboxLoopRow::voro_suggests>("voro_suggests"),
      json::optional<&InboxLoopRow::gmail_message_id>("gmail_message_id"),
      json::optional<&InboxLoopRow::proposal_id>("proposal_id"),
      json::optional<&InboxLoopRow::counter_start_iso>("counter_start_iso"),
      json::optional<&InboxLoopRow::crm_contact_id>("crm_contact_id"),
      json::optional<&InboxLoopRow::crm_company_id>("crm_company_id"),
      json::optional<&InboxLoopRow::deal_id>("deal_id"),
      json::optional<&InboxLoopRow::entity_kind>("entity_kind"),
      json::optional<&InboxLoopRow::thread_count>("thread_count"),
      json::optional<&InboxLoopRow::last_message_snippet>("last_message_snippet"),
      json::defaulted<&InboxLoopRow::has_attachments>("has_attachments"),
      json::defaulted<&InboxLoopRow::triage_state>("triage_state"),
      json::defaulted<&InboxLoopRow::capabilities>("capabilities"),
      json::optional<&InboxLoopRow::attention>("attention"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxSegmentCounts>) {
  static const json::RecordDesc desc = json::record<InboxSegmentCounts>("InboxSegmentCounts", {
      json::required<&InboxSegmentCounts::now>("now"),
      json::required<&InboxSegmentCounts::waiting>("waiting"),
      json::required<&InboxSegmentCounts::people>("people"),
      json::required<&InboxSegmentCounts::marketing>("marketing"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxMarketingPreview>) {
  static const json::RecordDesc desc = json::record<InboxMarketingPreview>("InboxMarketingPreview", {
      json::required<&InboxMarketingPreview::count>("count"),
      json::defaulted<&InboxMarketingPreview::top_senders>("top_senders"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxCommandStackResponse>) {
  static const json::RecordDesc desc = json::record<InboxCommandStackResponse>("InboxCommandStackResponse", {
      json::required<&InboxCommandStackResponse::connected>("connected"),
      json::optional<&InboxCommandStackResponse::synced_at>("synced_at"),
      json::required<&InboxCommandStackResponse::status_line>("status_line"),
      json::required<&InboxCommandStackResponse::needs_you_count>("needs_you_count"),
      json::defaulted<&InboxCommandStackResponse::pending_count>("pending_count"),
      json::defaulted<&InboxCommandStackResponse::failed_count>("failed_count"),
      json::required<&InboxCommandStackResponse::muted_count>("muted_count"),
      json::defaulted<&InboxCommandStackResponse::handled_today_count>("handled_today_count"),
      json::required<&InboxCommandStackResponse::segments>("segments"),
      json::defaulted<&InboxCommandStackResponse::inbox_total_count>("inbox_total_count"),
      json::defaulted<&InboxCommandStackResponse::coverage_complete>("coverage_complete"),
      json::defaulted<&InboxCommandStackResponse::has_more>("has_more"),
      json::optional<&InboxCommandStackResponse::next_cursor>("next_cursor"),
      json::required<&InboxCommandStackResponse::rows>("rows"),
      json::defaulted<&InboxCommandStackResponse::marketing_preview>("marketing_preview"),
      json::optional<&InboxCommandStackResponse::error>("error"),
  });
  return desc;
}

}  // namespace voro::protocol
