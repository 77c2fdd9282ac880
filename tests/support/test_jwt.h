#pragma once
// Test tokens shaped like the Voro service's access tokens: header.payload.signature, each part base64url
// without padding, signed with HMAC-SHA256 under a fixed test key. The program reads the payload without checking
// the signature, so any claims can be made up.
//
//   std::string token = voro::testing::make_test_jwt(voro::testing::account_claims(clock.wall_now() + 1h));
//   auto device = voro::testing::account_claims(expiry);  device["sub"] = "device-1234";
//   std::string odd = voro::testing::make_test_jwt({{"exp", 0}, {"team_id", 42}});   // arbitrary claims

#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace voro::testing {

inline constexpr std::string_view kTestUserId = "6f9619ff-8b86-4011-b42d-00c04fc964ff";
inline constexpr std::string_view kTestTeamId = "0d4c7e1a-3b52-4f0e-9a61-2f8e5c9b7a10";
inline constexpr std::string_view kTestAgentId = "b1e2c3d4-5a6b-4c7d-8e9f-0a1b2c3d4e5f";

// A signed token carrying exactly `claims` as its payload.
std::string make_test_jwt(const nlohmann::json& claims);

// The claims of an account session on a team: sub, team_id and agent_id as UUID texts, sales_role "ae",
// role "member" and exp in whole seconds since the Unix epoch.
nlohmann::json account_claims(std::chrono::system_clock::time_point expires_at);

std::string base64url(std::string_view bytes);

}  // namespace voro::testing
