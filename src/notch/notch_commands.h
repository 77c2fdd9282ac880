#pragma once
// The notch window's commands: tiers, expansions, resize, the drag and reattach, and the workspace openers.

#include "ipc/dispatcher.h"
#include "net/runtime.h"

namespace voro::notch {

void register_notch_commands(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::notch
