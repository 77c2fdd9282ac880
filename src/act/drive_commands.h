#pragma once
// The Drive commands: behind the team's `drive` flag, each sends one request through the gateway's client within
// 45 s (the client lookup included) and answers the service's record, written anew, or one error text.

#include "ipc/dispatcher.h"
#include "net/runtime.h"

namespace voro::act {

void register_drive_commands(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::act
