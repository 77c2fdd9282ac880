#pragma once
// The ask commands of the web interface, registered with the dispatcher. Their states (GatewayHandle and the
// rest) are registered by ask::configure at start-up.

#include "ipc/dispatcher.h"
#include "net/runtime.h"

namespace voro::ask {

void register_ask_commands(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::ask
