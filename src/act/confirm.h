#pragma once
// Confirming the pending action with the edits the user made on its card: the action is taken out of the store,
// the team gate checked (for the planner's own plans), the edits written into the plan, calendar starts anchored
// to the local zone, and the plan run remotely (any composio_/crm_ step) or by the local executor. A failure the
// user may retry puts the action back; the error says whether it did.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "act/act_handle.h"
#include "act/client_source.h"
#include "act/compose.h"
#include "act/crm_step_runner.h"
#include "act/intent_gate.h"
#include "base/result.h"
#include "client/client_error.h"
#include "client/voro_client.h"
#include "net/runtime.h"
#include "protocol/json/descriptor.h"
#include "scheduling/meeting_time.h"

namespace voro::act {

// Read from an object with these keys or an array of exactly the four values in this order.
struct EmailEdits {
  std::optional<std::string> to;
  std::optional<std::string> subject;
  std::optional<std::string> body;
  std::optional<std::vector<std::string>> attachment_tokens;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<EmailEdits>);

// Read from an object with camelCase keys or an array of exactly the five values in this order.
struct CalendarEdits {
  std::optional<std::string> title;
  std::optional<std::string> start_iso;
  std::optional<std::int64_t> duration_minutes;
  std::optional<std::vector<std::string>> attendees;
  std::optional<bool> add_meet;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<CalendarEdits>);

struct ActConfirmError {
  std::string message;
  bool retain_confirmation = false;  // the action is back in the store; the card may stay open for another try
  static ActConfirmError terminal(std::string message) { return {std::move(message), false}; }
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<ActConfirmError>);

// What confirmation reaches besides the store.
struct ConfirmPorts {
  SetVoroState set_state;
  FeatureEnabled is_enabled;
  ClientSource client_for_request;
  CrmStepRunner* crm = nullptr;
  std::function<std::int32_t()> local_offset_minutes;  // the local zone's current UTC offset
  scheduling::UtcOffsetAt local_offset_at;              // the local zone's offset at an instant
};

net::Task<Result<std::string, ActConfirmError>> confirm_pending_act(ActHandle& act, ConfirmPorts ports,
                                                                    std::optional<EmailEdits> email_edits,
                                                                    std::optional<std::vector<CalendarEdits>> calendar_edits);

// Writes the card's edits into the pending plan (changed in place; an edit rejected midway keeps those before it).
Result<void, std::string> apply_pending_confirmation_edits(PendingAct& pending, const std::optional<EmailEdits>& email,
                                                           const std::optional<std::vector<CalendarEdits>>& calendars);
// Reads the calendar steps' UTC start times as local wall-clock times, each with the offset in force at its own date
// and time (an offset of 0 anchors nothing); a step whose `start_is_absolute` is true keeps its start.
void anchor_plan_calendar_starts(protocol::ActionPlan& plan, const scheduling::UtcOffsetAt& offset_at);

}  // namespace voro::act
