#pragma once
// The pre-call dossier: before a meeting the web interface asks the Voro service for a briefing on the meeting
// and its attendees. The request goes through the application's service client and is given 90 s; an answer
// that comes later is never read. Nothing is kept: each call asks again.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ask/gateway.h"
#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "protocol/precall_dossier.h"

namespace voro::crm {

inline constexpr std::string_view kPrecallDossierPath = "/v1/precall/dossier";
inline constexpr std::chrono::seconds kPrecallDossierLimit{90};
inline constexpr std::string_view kPrecallDossierTimedOut =
    "Pre-call dossier timed out. Check that the Voro service is running and Gmail/Calendar are connected.";

// One request: the client's error text on failure ("not authenticated" without a session, nothing sent).
// `cancel` abandons the request.
net::Task<Result<protocol::precall::PrecallDossierResponse, std::string>> fetch_precall_dossier(
    ask::GatewayHandle& gateway, protocol::precall::PrecallDossierRequest request, net::CancelToken cancel);

// `precall_dossier`.
void register_precall_command(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::crm
