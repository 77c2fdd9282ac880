#pragma once
// The CRM hand-over commands of the web interface that need no window: taking what an opening command left for
// a page that mounted later.

#include "shell/dispatcher.h"

namespace voro::crm {

void register_crm_commands(shell::Dispatcher& commands);

}  // namespace voro::crm
