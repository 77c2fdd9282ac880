#include "protocol/morning_brief.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::RecordDesc& describe(json::Tag<MorningBriefRequest>) {
  static const json::RecordDesc desc = json::record<MorningBriefRequest>("MorningBriefRequest", {
      json::optional<&MorningBriefRequest::tz_offset_minutes>("tz_offset_minutes"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<MorningBriefTaskSnippet>) {
  static const json::RecordDesc desc = json::record<MorningBriefTaskSnippet>("MorningBriefTaskSnippet", {
      json::required<&MorningBriefTaskSnippet::action_type>("action_type"),
      json::required<&MorningBriefTaskSnippet::note>("note"),
      json::required<&MorningBriefTaskSnippet::due_at>("due_at"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<MorningBriefMeeting>) {
  static const json::RecordDesc desc = json::record<MorningBriefMeeting>("MorningBriefMeeting", {
      json::required<&MorningBriefMeeting::id>("id"),
      json::required<&MorningBriefMeeting::title>("title"),
      json::required<&MorningBriefMeeting::start_ms>("start_ms"),
      json::required<&MorningBriefMeeting::end_ms>("end_ms"),
      json::optional<&MorningBriefMeeting::meeting_url>("meeting_url"),
      json::required<&MorningBriefMeeting::attendees_in_crm>("attendees_in_crm"),
      json::required<&MorningBriefMeeting::attendee_total>("attendee_total"),
      json::defaulted<&MorningBriefMeeting::attendees>("attendees"),
      json::optional<&MorningBriefMeeting::deal_name>("deal_name"),
      json::optional<&MorningBriefMeeting::deal_stage>("deal_stage"),
      json::optional<&MorningBriefMeeting::last_call_snippet>("last_call_snippet"),
      json::defaulted<&MorningBriefMeeting::open_tasks>("open_tasks"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<MorningBriefTask>) {
  static const json::RecordDesc desc = json::record<MorningBriefTask>("MorningBriefTask", {
      json::required<&MorningBriefTask::id>("id"),
      json::required<&MorningBriefTask::action_type>("action_type"),
      json::required<&MorningBriefTask::note>("note"),
      json::required<&MorningBriefTask::due_at>("due_at"),
      json::required<&MorningBriefTask::overdue>("overdue"),
      json::optional<&MorningBriefTask::contact_name>("contact_name"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<MorningBriefQuietDeal>) {
  static const json::RecordDesc desc = json::record<MorningBriefQuietDeal>("MorningBriefQuietDeal", {
      json::required<&MorningBriefQuietDeal::id>("id"),
      json::required<&MorningBriefQuietDeal::name>("name"),
      json::required<&MorningBriefQuietDeal::stage>("stage"),
      json::required<&MorningBriefQuietDeal::days_since_touch>("days_since_touch"),
      json::optional<&MorningBriefQuietDeal::company_name>("company_name"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<MorningBriefReviewHighlight>) {
  static const json::RecordDesc desc = json::record<MorningBriefReviewHighlight>("MorningBriefReviewHighlight", {
      json::required<&MorningBriefReviewHighlight::id>("id"),
      json::required<&MorningBriefReviewHighlight::summary>("summary"),
      json::required<&MorningBriefReviewHighlight::source>("source"),
      json::required<&MorningBriefReviewHighlight::kind>("kind"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<MorningBriefWikiGap>) {
  static const json::RecordDesc desc = json::record<MorningBriefWikiGap>("MorningBriefWikiGap", {
      json::required<&MorningBriefWikiGap::contact_id>("contact_id"),
      json::required<&MorningBriefWikiGap::contact_name>("contact_name"),
      json::defaulted<&MorningBriefWikiGap::missing_sections>("missing_sections"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<MorningBriefResponse>) {
  static const json::RecordDesc desc = json::record<MorningBriefResponse>("MorningBriefResponse", {
      json::required<&MorningBriefResponse::generated_at_ms>("generated_at_ms"),
      json::required<&MorningBriefResponse::summary_line>("summary_line"),
      json::required<&MorningBriefResponse::calendar_connected>("calendar_connected"),
      json::defaulted<&MorningBriefResponse::meetings>("meetings"),
      json::defaulted<&MorningBriefResponse::tasks>("tasks"),
      json::defaulted<&MorningBriefResponse::quiet_deals>("quiet_deals"),
      json::required<&MorningBriefResponse::review_count>("review_count"),
      json::defaulted<&MorningBriefResponse::review_highlights>("review_highlights"),
      json::required<&MorningBriefResponse::inbox_connected>("inbox_connected"),
      json::optional<&MorningBriefResponse::inbox_overview>("inbox_overview"),
      json::defaulted<&MorningBriefResponse::inbox_actions>("inbox_actions"),
      json::defaulted<&MorningBriefResponse::scheduling_replies>("scheduling_replies"),
      json::defaulted<&MorningBriefResponse::stalled_deal_count>("stalled_deal_count"),
      json::defaulted<&MorningBriefResponse::revival_draft_count>("revival_draft_count"),
      json::defaulted<&MorningBriefResponse::wiki_gaps>("wiki_gaps"),
  });
  return desc;
}

}  // namespace voro::protocol
