#pragma once
// Act's start-up and its commands. `configure` opens the local executor with its audit log and registers the one
// ActHandle; the engine's start calls it in the program, voro-ipc at its own start. Every account boundary then
// drops the pending action through the session hook.

#include <string>

#include "actions/action_ports.h"
#include "base/result.h"
#include "ipc/app_handle.h"
#include "ipc/dispatcher.h"
#include "net/runtime.h"

namespace voro::act {

// Opens the executor (its failure: the audit log's error text) and registers the handle; a second call after a
// successful one does nothing. `ports.open_url` may be left empty: links then go to the application's desktop.
Result<void, std::string> configure(ipc::App& app, actions::ActionPorts ports);

// voro_act_plan, voro_act_pick_email_recipient, voro_act_calendar_event_from_source, voro_act_compose_email,
// voro_inbox_compose_email, voro_act_cancel, voro_act_confirm,
// voro_act_scheduling_continue, voro_scheduling_post_call_followup, voro_act_calendar_delete,
// voro_act_calendar_update, voro_act_calendar_draft, home_calendar_google, voro_act_scheduling_send,
// voro_act_scheduling_book, voro_scheduling_check_replies, voro_scheduling_select_slot, scheduling_list_replied,
// scheduling_list_waiting.
void register_act_commands(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::act
