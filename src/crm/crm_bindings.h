#pragma once
// The CRM commands of the web interface: the navigation hand-over to the notch page (opening and taking
// targets), the chat window and the page's log line, the request proxy, contacts and companies, the active
// contact, the call log, the demo customer, the live call's registration and its meeting-window commands; it also
// installs the runner of the CRM steps of planned actions.

#include "ipc/dispatcher.h"
#include "net/runtime.h"

namespace voro::crm {

void register_crm_commands(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::crm
