#include "session/sign_in_errors.h"

#include <fmt/format.h>

#include "net/redact.h"

namespace voro::client {
namespace {

// The codes the sign-in page recognises at the start of the text.
constexpr std::string_view kPrefixedCodes[] = {"invalid_otp", "email_not_verified", "otp_too_many_attempts"};

}  // namespace

// The address is shown as the client's own texts show it: a key or token in its query stays hidden.
std::string server_offline_text(std::string_view base_url) {
  return fmt::format(
      "Voro server offline — cannot reach {}. Start the local Voro service, or set "
      "VORO_API_URL=http://127.0.0.1:8787 for local dev.",
      net::redact_url(base_url));
}

std::string map_client_auth_error(const ClientError& error, std::string_view base_url) {
  if (error.is_connect()) return server_offline_text(base_url);
  const auto* api = error.as<ApiFailure>();
  if (api == nullptr) return "Sign-in failed — please try again";
  const std::string& message = api->body.error;
  if (api->status == 404) {
    if (message.find("route not found") != std::string::npos) {
      return fmt::format("Voro server missing auth routes — restart the Voro service ({} for local dev)",
                         kLocalServiceCommand);
    }
    return message;
  }
  if (const auto& code = api->body.code) {
    for (std::string_view known : kPrefixedCodes) {
      if (*code == known) return fmt::format("{}: {}", known, message);
    }
  }
  return message;
}

}  // namespace voro::client
