#pragma once
// The act planner: one request in free text becomes exactly one action for the user to review. Local routes come
// first (an empty compose, calendar changes, scheduling) and need neither the screen nor the network planner;
// otherwise the Voro service plans the request with the screen's context. The notch shows Thinking while it works,
// Confirm with a preview, Capturing after a failure.
//
// Each run snapshots the account generation before anything else, so a plan prepared across a sign-out or team
// change is never stored for the next account.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "act/act_handle.h"
#include "act/compose.h"
#include "act/intent_gate.h"
#include "act/preview.h"
#include "act/scheduling_planners.h"
#include "base/result.h"
#include "client/voro_client.h"
#include "net/runtime.h"
#include "protocol/completion.h"

namespace voro::act {

// Fixed for one run; it is also the origin of a pending action stored from the service's plan.
enum class PlanMode : std::uint8_t {
  kRequest = 0,             // what the user asked: every route, gate and fallback
  kCalendarFromSource = 1,  // one personal calendar event from an inbox item; the service's plan alone, held to it
};

struct ScreenInputs {
  std::optional<protocol::RequestContext> context;
  std::optional<protocol::VisionPayload> vision;
};

// What one run reaches outside itself.
struct PlannerPorts {
  SetVoroState set_state;
  FeatureEnabled is_enabled;
  // The shared client for the local routes, the reference time read once for the run, the zone's label.
  SchedulingContext scheduling;
  // A client whose session is fresh for the service's planner.
  ClientSource fresh_clients;
  // The screen's context and picture; runs on a blocking worker, only when the request goes to the service.
  std::function<ScreenInputs()> read_screen;
  net::Runtime* runtime = nullptr;
  std::chrono::steady_clock::duration plan_time_limit = client::kPlanActionTimeLimit;
};

inline constexpr std::string_view kPlanTimedOutText = "Voro couldn't plan that — try again";

// A preview, or one line of error text.
net::Task<Result<ActPreview, std::string>> voro_act_plan_internal(ActHandle& act, PlannerPorts ports,
                                                                  std::string request, PlanMode mode);

// The request for one calendar event from an inbox item: title and details trimmed and cut to 200 and 2,400
// characters, in a fixed instruction; refused when either is empty.
Result<std::string, std::string> calendar_event_source_request(std::string_view title, std::string_view details);

}  // namespace voro::act
