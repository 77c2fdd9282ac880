#pragma once
// The CRM commands of the web interface: the navigation hand-over to the notch page (opening and taking
// targets), the chat window and the page's log line.

#include "ipc/dispatcher.h"

namespace voro::crm {

void register_crm_commands(ipc::Dispatcher& commands);

}  // namespace voro::crm
