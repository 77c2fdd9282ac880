#pragma once
// The onboarding page's and the notch's onboarding commands, bound to the dispatcher.

#include "base/clock.h"
#include "net/runtime.h"
#include "ipc/dispatcher.h"

namespace voro::team {

// `clock` stamps new day-view hand-offs; both must outlive the dispatcher.
void register_onboarding_commands(ipc::Dispatcher& commands, net::Runtime& runtime, const Clock& clock);

}  // namespace voro::team
