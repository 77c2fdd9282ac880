#pragma once
// The sign-in, sign-out and account commands of the web interface: browser sign-in (also under the name
// google_sign_in), the five e-mail commands, refresh_auth_status, sign_out and delete_account. All are
// asynchronous and run on the runtime, which must outlive the dispatcher.

#include "ipc/dispatcher.h"
#include "net/runtime.h"

namespace voro::client {

void register_sign_in_commands(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::client
