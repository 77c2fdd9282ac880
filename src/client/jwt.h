#pragma once
// Reading the claims of a session's access token. The token is a JWT whose payload is decoded without any
// signature check: only to learn who is signed in, on which team, and when the token expires. Malformed tokens
// never raise errors: they have no payload, no claims, and count as expiring.
//
//   auto team = client::jwt_claim(token, "team_id");                 // std::optional<std::string>
//   if (client::jwt_expires_within(token, 60, clock)) renew();

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/clock.h"

namespace voro::client {

// The payload (any JSON value) of a token of exactly three dot-separated pieces, the middle one base64url
// without padding or, failing that, with canonical "=" padding.
std::optional<nlohmann::json> decode_jwt_payload(std::string_view token);

// The claim when the payload is an object whose member `name` is a JSON string.
std::optional<std::string> jwt_claim(std::string_view token, std::string_view name);

// True when the token has expired, expires within `seconds`, or its "exp" is not a JSON integer in the signed
// 64-bit range (missing, a string, a fraction).
bool jwt_expires_within(std::string_view token, std::int64_t seconds, const Clock& clock = system_clock());

}  // namespace voro::client
