#pragma once
// The team administration, switching and invitation commands, bound to the dispatcher.

#include "ipc/dispatcher.h"
#include "net/runtime.h"

namespace voro::team {

// `runtime` must outlive the dispatcher.
void register_team_commands(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::team
