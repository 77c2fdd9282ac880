#pragma once
// The ask commands of the web interface, registered with the dispatcher. Their states (GatewayHandle and the
// rest) are registered by ask::configure at start-up.

#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "platform/permissions.h"

namespace voro::ask {

// `permissions` decides whether a draft shown in the notch asks for a missing permission.
void register_ask_commands(ipc::Dispatcher& commands, net::Runtime& runtime, platform::PermissionPlatform& permissions);

}  // namespace voro::ask
