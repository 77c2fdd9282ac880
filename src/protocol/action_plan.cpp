#include "protocol/action_plan.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::EnumDesc& describe(json::Tag<RiskLevel>) {
  static const json::EnumDesc desc = json::enumeration<RiskLevel>({"low", "medium", "high"});
  return desc;
}

std::string_view display_text(RiskLevel level) {
  switch (level) {
    case RiskLevel::kLow: return "Low";
    case RiskLevel::kMedium: return "Medium";
    case RiskLevel::kHigh: return "High";
  }
  return "Low";
}

const json::RecordDesc& describe(json::Tag<ActionStep>) {
  static const json::RecordDesc desc = json::record<ActionStep>("ActionStep", {
      json::required<&ActionStep::action>("action"),
      json::required<&ActionStep::params>("params"),
      json::required<&ActionStep::description>("description"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ActionPlan>) {
  static const json::RecordDesc desc = json::record<ActionPlan>("ActionPlan", {
      json::required<&ActionPlan::steps>("steps"),
      json::required<&ActionPlan::requires_confirm>("requires_confirm"),
      json::required<&ActionPlan::risk_level>("risk_level"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<PlanActionRequest>) {
  static const json::RecordDesc desc = json::record<PlanActionRequest>("PlanActionRequest", {
      json::required<&PlanActionRequest::intent>("intent"),
      json::optional<&PlanActionRequest::context>("context"),
      json::optional<&PlanActionRequest::vision>("vision"),
      json::optional<&PlanActionRequest::tz_offset_minutes>("tz_offset_minutes"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<PlanActionResponse>) {
  static const json::RecordDesc desc = json::record<PlanActionResponse>("PlanActionResponse", {
      json::required<&PlanActionResponse::plan>("plan"),
      json::required<&PlanActionResponse::summary>("summary"),
  });
  return desc;
}

}  // namespace voro::protocol
