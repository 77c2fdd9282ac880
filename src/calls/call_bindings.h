#pragma once
// The call-detection commands of the web interface, registered with the dispatcher.

#include "base/clock.h"
#include "ipc/dispatcher.h"

namespace voro::calls {

// `clock` stamps manual and demo calls and must outlive the dispatcher.
void register_calls_commands(ipc::Dispatcher& commands, const Clock& clock = system_clock());

}  // namespace voro::calls
