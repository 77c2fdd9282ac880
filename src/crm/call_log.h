#pragma once
// The CRM's own log of the rep's calls: open an entry when a call begins, close it with its outcome, and log an
// external call as a call note of the CRM integration.

#include <string>
#include <string_view>

#include "ipc/dispatcher.h"
#include "net/runtime.h"

namespace voro::crm {

// "zoom", "meet", "demo", "teams", "phone" and "facetime" as they are (case matters); anything else "other".
std::string crm_platform(std::string_view platform);

// `crm_start_call`, `crm_end_call`, `crm_log_external_call`.
void register_call_log_commands(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::crm
