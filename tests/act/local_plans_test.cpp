#include "act/local_plans.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "protocol/json/record.h"

namespace voro::act {
namespace {

using protocol::ActionPlan;
using protocol::ActionStep;
using protocol::RiskLevel;

ActionStep step(std::string action, nlohmann::json params) {
  return ActionStep{std::move(action), std::move(params), "d"};
}

TEST(LocalPlans, ConstrainKeepsOneCalendarEventWithoutGuests) {
  ActionPlan plan{{step("composio_calendar_create_event",
                        {{"title", "Dentist"}, {"attendees", {"dana@acme.com"}}, {"add_meet", true}})},
                  false,
                  RiskLevel::kLow};
  ASSERT_TRUE(constrain_inbox_calendar_event_plan(plan).ok());
  EXPECT_EQ(protocol::json::to_text(plan),
            R"({"steps":[{"action":"composio_calendar_create_event",)"
            R"("params":{"add_meet":false,"attendees":[],"title":"Dentist"},"description":"d"}],)"
            R"("requires_confirm":true,"risk_level":"high"})");
}

TEST(LocalPlans, ConstrainRefusesAnythingButOneCreateStepAndLeavesThePlan) {
  const ActionPlan refused[] = {
      {{}, false, RiskLevel::kLow},
      {{step("composio_calendar_update_event", nlohmann::json::object())}, false, RiskLevel::kLow},
      {{step("composio_calendar_create_event", nlohmann::json::object()),
        step("composio_calendar_create_event", nlohmann::json::object())},
       false,
       RiskLevel::kMedium},
      {{step("composio_calendar_create_event", nullptr)}, false, RiskLevel::kLow},
      {{step("composio_calendar_create_event", nlohmann::json::array())}, false, RiskLevel::kLow},
      {{step("Composio_calendar_create_event", nlohmann::json::object())}, false, RiskLevel::kLow},
  };
  for (const ActionPlan& original : refused) {
    ActionPlan plan = original;
    const auto result = constrain_inbox_calendar_event_plan(plan);
    ASSERT_FALSE(result.ok()) << protocol::json::to_text(original);
    EXPECT_EQ(result.error(), "Voro couldn't extract a complete calendar event from that source.");
    EXPECT_EQ(protocol::json::to_text(plan), protocol::json::to_text(original));
  }
}

TEST(LocalPlans, EmptyComposePlan) {
  const ActionPlan plan = empty_compose_plan();
  EXPECT_EQ(protocol::json::to_text(plan),
            R"({"steps":[{"action":"composio_gmail_send",)"
            R"("params":{"body":"Hi,\n\n\nBest,","send_class":"PERSONAL","subject":"","to":""},)"
            R"("description":"Send email via your connected Gmail"}],"requires_confirm":true,"risk_level":"high"})");
  EXPECT_EQ(plan.steps.front().params["body"].get<std::string>().size(), 11U);
}

}  // namespace
}  // namespace voro::act
