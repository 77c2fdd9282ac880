#pragma once
// The records of action planning: POST /v1/plan-action with PlanActionRequest, answered by PlanActionResponse.
// The answer's plan becomes the single pending action that the user reviews and confirms. The act and scheduling
// planners also build ActionPlan values themselves for plans made without the service.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/completion.h"
#include "protocol/json/descriptor.h"

namespace voro::protocol {

enum class RiskLevel : std::uint8_t { kLow, kMedium, kHigh };
const json::EnumDesc& describe(json::Tag<RiskLevel>);

// "Low", "Medium" or "High": how a level is shown. The readers take only the lower-case wire texts.
std::string_view display_text(RiskLevel level);

struct ActionStep {
  std::string action;     // the act planner decides how each name is carried out
  nlohmann::json params;  // any value, null included, held as read; executors expect an object of arguments
  std::string description;
};
const json::RecordDesc& describe(json::Tag<ActionStep>);

struct ActionPlan {
  std::vector<ActionStep> steps;  // in the order they run; may be empty
  bool requires_confirm = false;  // the local executor refuses such a plan unconfirmed
  RiskLevel risk_level = RiskLevel::kLow;
};
const json::RecordDesc& describe(json::Tag<ActionPlan>);

// `intent` is the request after the planner's own normalisation; optional parts are left out when none.
struct PlanActionRequest {
  std::string intent;
  std::optional<RequestContext> context;
  std::optional<VisionPayload> vision;
  std::optional<std::int32_t> tz_offset_minutes;
};
const json::RecordDesc& describe(json::Tag<PlanActionRequest>);

// Every field is required: a failure in any step fails the whole answer, so no half plan is ever stored.
struct PlanActionResponse {
  ActionPlan plan;
  std::string summary;  // shown in the preview
};
const json::RecordDesc& describe(json::Tag<PlanActionResponse>);

}  // namespace voro::protocol
