#include "protocol/handoff.h"

#include "protocol/json/record.h"

namespace voro::protocol::handoff {

const json::EnumDesc& describe(json::Tag<HandoffType>) {
  static const json::EnumDesc desc = json::enumeration<HandoffType>({"sdr_to_ae", "ae_to_cs", "ae_to_sdr", "cs_to_ae"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<HandoffStatus>) {
  static const json::EnumDesc desc = json::enumeration<HandoffStatus>(
      {"pending", "accepted", "declined", "auto_assigned", "expired", "cancelled"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<HandoffTrigger>) {
  static const json::EnumDesc desc =
      json::enumeration<HandoffTrigger>({"post_call", "manual", "stage_change", "deal_closed_won"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<HandoffBriefContact>) {
  static const json::RecordDesc desc = json::record<HandoffBriefContact>("HandoffBriefContact", {
      json::required<&HandoffBriefContact::id>("id"),
      json::required<&HandoffBriefContact::name>("name"),
      json::required<&HandoffBriefContact::company_name>("company_name"),
      json::required<&HandoffBriefContact::stage>("stage"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<HandoffBriefDeal>) {
  static const json::RecordDesc desc = json::record<HandoffBriefDeal>("HandoffBriefDeal", {
      json::required<&HandoffBriefDeal::id>("id"),
      json::required<&HandoffBriefDeal::name>("name"),
      json::required<&HandoffBriefDeal::stage>("stage"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<HandoffBriefQualification>) {
  static const json::RecordDesc desc = json::record<HandoffBriefQualification>("HandoffBriefQualification", {
      json::defaulted<&HandoffBriefQualification::pain>("pain"),
      json::optional<&HandoffBriefQualification::budget_signal>("budget_signal"),
      json::optional<&HandoffBriefQualification::timeline>("timeline"),
      json::defaulted<&HandoffBriefQualification::stakeholders>("stakeholders"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<HandoffBriefNextMeeting>) {
  static const json::RecordDesc desc = json::record<HandoffBriefNextMeeting>("HandoffBriefNextMeeting", {
      json::optional<&HandoffBriefNextMeeting::starts_at>("starts_at"),
      json::optional<&HandoffBriefNextMeeting::title>("title"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<HandoffBriefFromUser>) {
  static const json::RecordDesc desc = json::record<HandoffBriefFromUser>("HandoffBriefFromUser", {
      json::required<&HandoffBriefFromUser::user_id>("user_id"),
      json::required<&HandoffBriefFromUser::name>("name"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<HandoffBrief>) {
  static const json::RecordDesc desc = json::record<HandoffBrief>("HandoffBrief", {
      json::required<&HandoffBrief::version>("version"),
      json::required<&HandoffBrief::headline>("headline"),
      json::required<&HandoffBrief::contact>("contact"),
      json::optional<&HandoffBrief::deal>("deal"),
      json::required<&HandoffBrief::relationship_summary>("relationship_summary"),
      json::required<&HandoffBrief::qualification>("qualification"),
      json::defaulted<&HandoffBrief::objections>("objections"),
      json::defaulted<&HandoffBrief::open_questions>("open_questions"),
      json::defaulted<&HandoffBrief::commitments>("commitments"),
      json::defaulted<&HandoffBrief::docs_to_review>("docs_to_review"),
      json::required<&HandoffBrief::suggested_next_action>("suggested_next_action"),
      json::required<&HandoffBrief::next_meeting>("next_meeting"),
      json::required<&HandoffBrief::from_user>("from_user"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<HandoffSummary>) {
  static const json::RecordDesc desc = json::record<HandoffSummary>("HandoffSummary", {
      json::required<&HandoffSummary::id>("id"),
      json::required<&HandoffSummary::team_id>("team_id"),
      json::required<&HandoffSummary::agent_id>("agent_id"),
      json::required<&HandoffSummary::contact_id>("contact_id"),
      json::optional<&HandoffSummary::deal_id>("deal_id"),
      json::required<&HandoffSummary::from_user_id>("from_user_id"),
      json::required<&HandoffSummary::to_user_id>("to_user_id"),
      json::required<&HandoffSummary::type>("type"),
      json::required<&HandoffSummary::status>("status"),
      json::required<&HandoffSummary::trigger>("trigger"),
      json::required<&HandoffSummary::brief>("brief"),
      json::optional<&HandoffSummary::note>("note"),
      json::optional<&HandoffSummary::decline_reason>("decline_reason"),
      json::required<&HandoffSummary::created_at>("created_at"),
      json::required<&HandoffSummary::updated_at>("updated_at"),
      json::optional<&HandoffSummary::accepted_at>("accepted_at"),
      json::optional<&HandoffSummary::expires_at>("expires_at"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<HandoffListResponse>) {
  static const json::RecordDesc desc = json::record<HandoffListResponse>("HandoffListResponse", {
      json::required<&HandoffListResponse::handoffs>("handoffs"),
  });
  return desc;
}

}  // namespace voro::protocol::handoff
