#include "protocol/action_plan.h"

#include <gtest/gtest.h>

#include "protocol/json/record.h"
#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol {
namespace {

using testing::OutcomeRow;
using testing::read_outcome;

TEST(ActionPlanRecords, MinimalObjectsWriteExactly) {
  testing::expect_minimal_outputs({
      testing::minimal_output<ActionStep>(R"({"action":"","params":null,"description":""})"),
      testing::minimal_output<ActionPlan>(R"({"steps":[],"requires_confirm":false,"risk_level":"low"})"),
      testing::minimal_output<PlanActionRequest>(R"({"intent":""})"),
      testing::minimal_output<PlanActionResponse>(
          R"({"plan":{"steps":[],"requires_confirm":false,"risk_level":"low"},"summary":""})"),
  });
}

std::string with_plan(std::string_view plan) {
  return R"({"summary":"s","plan":)" + std::string(plan) + "}";
}

TEST(ActionPlanRecords, Response) {
  const OutcomeRow rows[] = {
      {R"({"steps":[],"requires_confirm":false,"risk_level":"low"})",
       R"({"plan":{"steps":[],"requires_confirm":false,"risk_level":"low"},"summary":"s"})"},
      {R"({"steps":[],"requires_confirm":true})", "missing field `risk_level`"},
      {R"({"steps":[]})", "missing field `requires_confirm`"},
      {R"({"steps":[],"requires_confirm":true,"risk_level":"High"})",
       "unknown variant `High`, expected one of `low`, `medium`, `high`"},
      {R"({"steps":[],"requires_confirm":1,"risk_level":"low"})", "invalid type: integer `1`, expected a boolean"},
      {R"({"steps":[],"requires_confirm":"true","risk_level":"low"})",
       R"(invalid type: string "true", expected a boolean)"},
      {R"({"steps":null,"requires_confirm":true,"risk_level":"low"})", "invalid type: null, expected a sequence"},
      // params: any value is kept as read, null included; only its absence fails.
      {R"({"steps":[{"action":"a","params":null,"description":"d"}],"requires_confirm":true,"risk_level":"high"})",
       R"({"plan":{"steps":[{"action":"a","params":null,"description":"d"}],"requires_confirm":true,)"
       R"("risk_level":"high"},"summary":"s"})"},
      {R"({"steps":[{"action":"a","description":"d"}],"requires_confirm":true,"risk_level":"high"})",
       "missing field `params`"},
      {R"({"steps":[{"action":"a","params":{"to":"x","n":[1,2.5]},"description":"d"},)"
       R"({"action":"b","params":["p"],"description":"e"},["c","text","f"]],"requires_confirm":false,)"
       R"("risk_level":"medium"})",
       R"({"plan":{"steps":[{"action":"a","params":{"n":[1,2.5],"to":"x"},"description":"d"},)"
       R"({"action":"b","params":["p"],"description":"e"},{"action":"c","params":"text","description":"f"}],)"
       R"("requires_confirm":false,"risk_level":"medium"},"summary":"s"})"},
      {R"({"steps":[{"action":"a","params":{}}],"requires_confirm":true,"risk_level":"low"})",
       "missing field `description`"},
      {R"([[],true])", "invalid length 2, expected struct ActionPlan with 3 elements"},
  };
  for (const OutcomeRow& row : rows) {
    EXPECT_EQ(read_outcome<PlanActionResponse>(with_plan(row.input)), row.expected) << row.input;
  }
  EXPECT_EQ(
      read_outcome<PlanActionResponse>(R"({"plan":{"steps":[],"requires_confirm":true,"risk_level":"low"}})"),
      "missing field `summary`");
  EXPECT_EQ(read_outcome<PlanActionResponse>(R"([{"steps":[],"requires_confirm":true,"risk_level":"low"}])"),
            "invalid length 1, expected struct PlanActionResponse with 2 elements");
}

TEST(ActionPlanRecords, RequestLeavesOutWhatIsNone) {
  EXPECT_EQ(json::to_text(PlanActionRequest{"email Dana", std::nullopt, std::nullopt, 120}),
            R"({"intent":"email Dana","tz_offset_minutes":120})");
  EXPECT_EQ(json::to_text(PlanActionRequest{"x", RequestContext{"Mail", "Inbox", "body", "c1"},
                                            VisionPayload{"AA==", "image/jpeg"}, -60}),
            R"({"intent":"x","context":{"app_name":"Mail","window_title":"Inbox","a11y_text":"body",)"
            R"("capture_id":"c1"},"vision":{"image_base64":"AA==","media_type":"image/jpeg"},)"
            R"("tz_offset_minutes":-60})");
}

TEST(ActionPlanRecords, RiskLevelTexts) {
  const struct {
    RiskLevel level;
    std::string_view wire;
    std::string_view display;
  } rows[] = {
      {RiskLevel::kLow, "low", "Low"},
      {RiskLevel::kMedium, "medium", "Medium"},
      {RiskLevel::kHigh, "high", "High"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(json::enum_text(row.level), row.wire);
    EXPECT_EQ(display_text(row.level), row.display);
  }
}

}  // namespace
}  // namespace voro::protocol
