#pragma once
// The live call as the Voro service keeps it, registered and followed by the web interface: start it, identify
// who is on it, attach the contact and the people, confirm the recording disclosure, finalise it, rerun its
// extraction, and read the history and one call. Each command sends at most one request through `api_request`
// (the signed-in user's token) and answers the service's JSON or the error text; nothing is kept here. The call
// id the page holds goes into the path encoded, like every id.

#include "ipc/dispatcher.h"
#include "net/runtime.h"

namespace voro::crm {

// `live_call_start`, `identify_call`, `live_call_set_contact`, `live_call_set_participants`,
// `live_call_set_caller_identity`, `live_call_confirm_consent`, `live_call_finalize`,
// `live_call_retry_extraction`, `live_call_history`, `live_call_detail`.
void register_live_call_commands(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::crm
