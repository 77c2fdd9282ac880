#pragma once
// The screen-context commands of the web interface, registered with the dispatcher.

#include "ipc/dispatcher.h"

namespace voro::context {

void register_context_commands(ipc::Dispatcher& commands);

}  // namespace voro::context
