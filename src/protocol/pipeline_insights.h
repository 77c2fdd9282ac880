#pragma once
// What the Voro service computes over the user's accounts for the home view: stalled deals, recurring
// objections and stage velocity (GET /v1/insights/pipeline), and contacts worth reviving
// (GET /v1/insights/revival). Returned to the web interface as decoded.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json/descriptor.h"

namespace voro::protocol::memory {

struct StalledDealInsight {
  std::string deal_id;
  std::string name;
  std::string company_name;
  std::uint32_t days_stalled = 0;
  std::string last_touch_at;
};
const json::RecordDesc& describe(json::Tag<StalledDealInsight>);

struct ObjectionPulseInsight {
  std::string fact_key;
  std::string label;
  std::uint32_t count = 0;
  std::vector<std::string> deal_ids;
};
const json::RecordDesc& describe(json::Tag<ObjectionPulseInsight>);

struct StageVelocityInsight {
  std::string stage;
  std::uint32_t median_days = 0;
  std::uint32_t team_median_days = 0;
  std::uint32_t deal_count = 0;
};
const json::RecordDesc& describe(json::Tag<StageVelocityInsight>);

// The one required field comes last, so the array form needs all four elements.
struct PipelineInsightsResponse {
  std::vector<StalledDealInsight> stalled_deals;
  std::vector<ObjectionPulseInsight> objection_pulse;
  std::vector<StageVelocityInsight> stage_velocity;
  std::string computed_at;
};
const json::RecordDesc& describe(json::Tag<PipelineInsightsResponse>);

struct RevivalCandidatePreview {
  std::string contact_id;
  std::string contact_name;
  std::string revival_reason;
  std::uint32_t days_since_touch = 0;
  std::optional<std::string> company_name;
};
const json::RecordDesc& describe(json::Tag<RevivalCandidatePreview>);

struct RevivalInsightsResponse {
  std::vector<RevivalCandidatePreview> candidates;
};
const json::RecordDesc& describe(json::Tag<RevivalInsightsResponse>);

}  // namespace voro::protocol::memory
