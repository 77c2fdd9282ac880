#pragma once
// The meeting window's CRM and speaker commands. Each is bound to one running call stream, named by its call id
// and stream generation: after the command's own check, the stream must still be that one and its account
// session the one admitted for it, and the request goes with exactly that session's token (no refresh, no other
// token). A window left from an earlier call, stream or account therefore cannot write into the call or the CRM.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "crm/crm_request.h"
#include "ipc/dispatcher.h"
#include "live/call_stream_state.h"
#include "net/runtime.h"

namespace voro::crm {

// The request, sent only when the stream (call id, generation) is the current one and its session is still
// admitted; otherwise the stream check's own text and nothing is sent.
net::Task<ApiResult> authorize_meeting_request(net::Runtime& runtime, live::CallStreamState& stream,
                                               std::string call_id, std::uint64_t stream_generation,
                                               std::string method, std::string path,
                                               std::optional<nlohmann::json> body);

// `meeting_call_add_participant`, `meeting_call_assign_speaker`, `meeting_crm_fetch_contacts`,
// `meeting_crm_create_contact`, `meeting_crm_create_company`.
void register_meeting_crm_commands(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::crm
