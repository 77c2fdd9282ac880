#include "act/local_plans.h"

#include <nlohmann/json.hpp>

namespace voro::act {

Result<void, std::string> constrain_inbox_calendar_event_plan(protocol::ActionPlan& plan) {
  if (plan.steps.size() != 1 || plan.steps.front().action != "composio_calendar_create_event" ||
      !plan.steps.front().params.is_object()) {
    return voro::err(std::string("Voro couldn't extract a complete calendar event from that source."));
  }
  nlohmann::json& params = plan.steps.front().params;
  params["attendees"] = nlohmann::json::array();
  params["add_meet"] = false;
  plan.requires_confirm = true;
  plan.risk_level = protocol::RiskLevel::kHigh;
  return {};
}

protocol::ActionPlan empty_compose_plan() {
  protocol::ActionStep send;
  send.action = "composio_gmail_send";
  send.params = {{"to", ""}, {"subject", ""}, {"body", "Hi,\n\n\nBest,"}, {"send_class", "PERSONAL"}};
  send.description = "Send email via your connected Gmail";
  return protocol::ActionPlan{{std::move(send)}, true, protocol::RiskLevel::kHigh};
}

}  // namespace voro::act
