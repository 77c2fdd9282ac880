#pragma once
// The connected services of the settings page: the list of the user's connections as the Voro service holds it,
// and the removal of one. Each answers the list, nothing is stored on the device.

#include "ipc/dispatcher.h"

namespace voro::act {

void register_connection_commands(ipc::Dispatcher& commands);

}  // namespace voro::act
