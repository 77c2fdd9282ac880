#pragma once
// The sentences the sign-in flows show for a failed request to the Voro service.

#include <string>
#include <string_view>

#include "client/client_error.h"

namespace voro::client {

// The command that starts the local Voro service, named wherever the program tells the user to start it.
inline constexpr std::string_view kLocalServiceCommand = "build/tests/support/voro-dev-service --port 8787";

// "Voro server offline — cannot reach {base_url}. ..." with how to reach a local service.
std::string server_offline_text(std::string_view base_url);

// The service unreachable: how to reach it; a missing auth route: how to restart the service; a refused request:
// the service's message, prefixed by the codes the sign-in page branches on ("invalid_otp",
// "email_not_verified", "otp_too_many_attempts"); anything else: "Sign-in failed — please try again".
std::string map_client_auth_error(const ClientError& error, std::string_view base_url);

}  // namespace voro::client
