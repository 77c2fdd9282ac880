#pragma once
// Act's start-up and its commands. `configure` opens the local executor with its audit log and registers the one
// ActHandle; the engine's start calls it in the program, voro-ipc at its own start. Every account boundary then
// drops the pending action through the session hook.

#include <string>

#include "actions/action_ports.h"
#include "base/result.h"
#include "ipc/app_handle.h"
#include "ipc/dispatcher.h"

namespace voro::act {

// Opens the executor (its failure: the audit log's error text) and registers the handle; a second call after a
// successful one does nothing. `ports.open_url` may be left empty: links then go to the application's desktop.
Result<void, std::string> configure(ipc::App& app, actions::ActionPorts ports);

// voro_act_compose_email, voro_inbox_compose_email, voro_act_cancel, voro_act_confirm.
void register_act_commands(ipc::Dispatcher& commands);

}  // namespace voro::act
