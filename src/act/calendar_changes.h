#pragma once
// Cancelling or moving a meeting: the planner's delete and update routes list the user's upcoming events that match
// the request as candidates to choose from (nothing is stored), and the commands change the chosen event at once
// through the calendar integration. A manual calendar draft goes the ordinary way through the pending action.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "act/act_handle.h"
#include "act/compose.h"
#include "act/crm_step_runner.h"
#include "act/preview.h"
#include "act/scheduling_planners.h"
#include "base/result.h"
#include "net/runtime.h"
#include "protocol/calendar.h"
#include "protocol/json/descriptor.h"

namespace voro::act {

net::Task<Result<ActPreview, std::string>> plan_calendar_delete(SchedulingContext context, std::string intent);
net::Task<Result<ActPreview, std::string>> plan_calendar_update(SchedulingContext context, std::string intent);

CalendarDeleteCandidate delete_candidate(const protocol::CalendarEventItem& event);
CalendarUpdateCandidate update_candidate(const protocol::CalendarEventItem& event);

// The chosen event and, for an update, its new values as the card sends them.
struct CalendarChange {
  std::string event_id;
  std::optional<std::string> title;
  std::optional<std::string> start_iso;
  std::optional<std::int64_t> duration_minutes;
  std::optional<std::vector<std::string>> attendees;
  std::optional<bool> add_meet;
};

// One-step delete or update plan run at once, with one audit line; Capturing afterwards. A change that was made but
// could not be logged still answers its result, with a second line saying the log was not saved.
net::Task<Result<std::string, std::string>> change_calendar_event(ActHandle& act, SetVoroState set_state,
                                                                  SchedulingContext context, CrmStepRunner* crm,
                                                                  bool update, CalendarChange change);

struct CalendarDraftRequest {
  std::string title;
  std::string start_iso;
  std::int64_t duration_minutes = 0;
  std::vector<std::string> attendees;
  std::optional<std::string> description;
  std::optional<std::string> location;
  bool add_meet = false;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<CalendarDraftRequest>);

// Checks the hand-filled event, stores its plan as the pending action (origin kCalendarDraft), sets Confirm.
Result<ActPreview, std::string> open_calendar_draft(ActHandle& act, const SetVoroState& set_state,
                                                    const CalendarDraftRequest& draft);

}  // namespace voro::act
