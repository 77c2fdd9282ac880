#include "protocol/pipeline_insights.h"

#include "protocol/json/record.h"

namespace voro::protocol::memory {

const json::RecordDesc& describe(json::Tag<StalledDealInsight>) {
  static const json::RecordDesc desc = json::record<StalledDealInsight>("StalledDealInsight", {
      json::required<&StalledDealInsight::deal_id>("deal_id"),
      json::required<&StalledDealInsight::name>("name"),
      json::required<&StalledDealInsight::company_name>("company_name"),
      json::required<&StalledDealInsight::days_stalled>("days_stalled"),
      json::required<&StalledDealInsight::last_touch_at>("last_touch_at"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ObjectionPulseInsight>) {
  static const json::RecordDesc desc = json::record<ObjectionPulseInsight>("ObjectionPulseInsight", {
      json::required<&ObjectionPulseInsight::fact_key>("fact_key"),
      json::required<&ObjectionPulseInsight::label>("label"),
      json::required<&ObjectionPulseInsight::count>("count"),
      json::defaulted<&ObjectionPulseInsight::deal_ids>("deal_ids"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<StageVelocityInsight>) {
  static const json::RecordDesc desc = json::record<StageVelocityInsight>("StageVelocityInsight", {
      json::required<&StageVelocityInsight::stage>("stage"),
      json::required<&StageVelocityInsight::median_days>("median_days"),
      json::required<&StageVelocityInsight::team_median_days>("team_median_days"),
      json::required<&StageVelocityInsight::deal_count>("deal_count"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<PipelineInsightsResponse>) {
  static const json::RecordDesc desc = json::record<PipelineInsightsResponse>("PipelineInsightsResponse", {
      json::defaulted<&PipelineInsightsResponse::stalled_deals>("stalled_deals"),
      json::defaulted<&PipelineInsightsResponse::objection_pulse>("objection_pulse"),
      json::defaulted<&PipelineInsightsResponse::stage_velocity>("stage_velocity"),
      json::required<&PipelineInsightsResponse::computed_at>("computed_at"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<RevivalCandidatePreview>) {
  static const json::RecordDesc desc = json::record<RevivalCandidatePreview>("RevivalCandidatePreview", {
      json::required<&RevivalCandidatePreview::contact_id>("contact_id"),
      json::required<&RevivalCandidatePreview::contact_name>("contact_name"),
      json::required<&RevivalCandidatePreview::revival_reason>("revival_reason"),
      json::required<&RevivalCandidatePreview::days_since_touch>("days_since_touch"),
      json::optional<&RevivalCandidatePreview::company_name>("company_name"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<RevivalInsightsResponse>) {
  static const json::RecordDesc desc = json::record<RevivalInsightsResponse>("RevivalInsightsResponse", {
      json::defaulted<&RevivalInsightsResponse::candidates>("candidates"),
  });
  return desc;
}

}  // namespace voro::protocol::memory
