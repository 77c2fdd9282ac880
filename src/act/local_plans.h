#pragma once
// Plans that the act planner makes or shapes itself rather than taking them as the Voro service sent them.

#include <string>

#include "base/result.h"
#include "protocol/action_plan.h"

namespace voro::act {

// Holds a plan to one personal calendar event without guests: its only step must create a calendar event with an
// object of params. That step loses any attendees and meeting link the service added, and the plan needs
// confirmation at high risk. Any other plan is refused with "Voro couldn't extract a complete calendar event from
// that source." and left as it was.
Result<void, std::string> constrain_inbox_calendar_event_plan(protocol::ActionPlan& plan);

// An empty e-mail for the user to fill in: one Gmail send step to nobody, with a greeting and sign-off as body.
protocol::ActionPlan empty_compose_plan();

}  // namespace voro::act
