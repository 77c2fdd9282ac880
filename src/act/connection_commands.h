#pragma once
// The connected services of the settings page: connecting an outside account through a browser sign-in that comes
// back to a loopback callback, the list of the user's connections as the Voro service holds it, and the removal
// of one. Each answers the list, nothing is stored on the device.

#include <cstdint>

#include "ipc/dispatcher.h"
#include "net/runtime.h"

namespace voro::act {

// `voro_composio_connect` waits for the browser on `callback_port` (kComposioCallbackPort in the program; 0, a
// port the system picks, in tests), `voro_composio_connections`, `voro_composio_disconnect`.
void register_connection_commands(ipc::Dispatcher& commands, net::Runtime& runtime, std::uint16_t callback_port);

}  // namespace voro::act
