#pragma once
// The CRM hand-over commands of the web interface that need no window: taking what an opening command left for
// a page that mounted later.

#include "ipc/dispatcher.h"

namespace voro::crm {

void register_crm_commands(ipc::Dispatcher& commands);

}  // namespace voro::crm
