#pragma once
// Decisions the planner takes from a request before, or instead of, the Voro service's plan: which team feature a
// request needs, and whether a failed plan should become a proposal of open times.

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "scheduling/reference_time.h"

namespace voro::act {

// Whether a team feature flag is on; the feature-flag service answers it.
using FeatureEnabled = std::function<bool(std::string_view flag)>;

// Questions and listings need "act_automation"; calendar changes and scheduling requests need "scheduling_act";
// everything else "act_automation". A request whose flag is off is refused with
// "feature `{flag}` is not enabled for this team".
Result<void, std::string> require_act_or_scheduling_for_intent(std::string_view request,
                                                               const scheduling::ReferenceTime& reference,
                                                               const FeatureEnabled& is_enabled);

// True when the service's planner failed on a meeting request without a concrete time in a way that proposing
// open times answers (an unknown address, missing meeting details, no time chosen).
bool should_fallback_to_propose_slots(std::string_view error_text, std::string_view request,
                                      const scheduling::ReferenceTime& reference);

}  // namespace voro::act
