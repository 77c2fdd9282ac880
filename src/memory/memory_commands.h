#pragma once
// The twelve account memory commands. Each takes the gateway's client for one request (its error text when there
// is none), sends one request through it and answers the decoded record, written anew, or the client error's text.
// They keep no state, write no log and consult no flag.

#include "ipc/dispatcher.h"

namespace voro::memory {

void register_memory_commands(ipc::Dispatcher& commands);

}  // namespace voro::memory
