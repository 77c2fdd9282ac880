#pragma once
// The screen-context commands of the web interface, registered with the dispatcher.

#include "shell/dispatcher.h"

namespace voro::context {

void register_context_commands(shell::Dispatcher& commands);

}  // namespace voro::context
