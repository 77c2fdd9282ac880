#include "client/jwt.h"

#include <gtest/gtest.h>

#include "support/test_jwt.h"

namespace voro::client {
namespace {

using namespace std::chrono_literals;
using testing::base64url;
using testing::make_test_jwt;

// A token around a payload given as text, its middle piece optionally padded with "=".
std::string token_with_payload(std::string_view payload, bool padded = false) {
  std::string middle = base64url(payload);
  if (padded) middle.append((4 - middle.size() % 4) % 4, '=');
  return base64url(R"({"alg":"none"})") + "." + middle + ".sig";
}

TEST(DecodeJwtPayload, ReadsUnpaddedThenPaddedAndRefusesTheRest) {
  const std::string payload = R"({"sub":"ab"})";  // 12 bytes: 16 symbols, no padding either way
  const std::string odd = R"({"sub":"abc"})";     // 13 bytes: needs "=="
  ASSERT_NE(base64url(odd).size() % 4, 0U);
  EXPECT_EQ(decode_jwt_payload(token_with_payload(payload)), nlohmann::json({{"sub", "ab"}}));
  EXPECT_EQ(decode_jwt_payload(token_with_payload(odd)), nlohmann::json({{"sub", "abc"}}));
  EXPECT_EQ(decode_jwt_payload(token_with_payload(odd, true)), nlohmann::json({{"sub", "abc"}}));
  // Any JSON value counts as a payload.
  EXPECT_EQ(decode_jwt_payload(token_with_payload("[1,2]")), nlohmann::json::array({1, 2}));

  const std::string none_cases[] = {
      "",
      "a.b",
      "a..c",                                               // two dots, empty middle piece
      token_with_payload(payload) + ".extra",               // four pieces
      "a." + base64url(payload) + "=.c",                    // wrong padding
      "a." + base64url("not json") + ".c",
      "a." + base64url(R"({"sub":"x"} trailing)") + ".c",
      "a.eyJzdWIiOiJ4In0+.c",                               // standard alphabet symbol
  };
  for (const auto& token : none_cases) EXPECT_EQ(decode_jwt_payload(token), std::nullopt) << token;
}

TEST(JwtClaim, OnlyStringMembersOfAnObjectPayload) {
  const std::string token = make_test_jwt({{"sub", "user-1"}, {"team_id", 42}, {"role", nullptr}});
  EXPECT_EQ(jwt_claim(token, "sub"), "user-1");
  EXPECT_EQ(jwt_claim(token, "team_id"), std::nullopt);
  EXPECT_EQ(jwt_claim(token, "role"), std::nullopt);
  EXPECT_EQ(jwt_claim(token, "agent_id"), std::nullopt);
  EXPECT_EQ(jwt_claim(token_with_payload(R"(["sub"])"), "sub"), std::nullopt);
  EXPECT_EQ(jwt_claim("not-a-token", "sub"), std::nullopt);
}

TEST(JwtExpiresWithin, SixtySecondWindowOnTheInjectedClock) {
  const ManualClock clock;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(clock.wall_now().time_since_epoch()).count();
  struct Case {
    std::string name;
    std::string token;
    bool expiring;
  };
  const Case cases[] = {
      {"expired", make_test_jwt({{"exp", now - 1}}), true},
      {"30 s away", make_test_jwt({{"exp", now + 30}}), true},
      {"exactly 60 s away", make_test_jwt({{"exp", now + 60}}), true},
      {"61 s away", make_test_jwt({{"exp", now + 61}}), false},
      {"fractional exp", make_test_jwt({{"exp", static_cast<double>(now) + 3600.5}}), true},
      {"exp as a string of digits", make_test_jwt({{"exp", std::to_string(now + 3600)}}), true},
      {"exp above the signed 64-bit range", token_with_payload(R"({"exp":9223372036854775808})"), true},
      {"largest signed 64-bit exp", token_with_payload(R"({"exp":9223372036854775807})"), false},
      {"no exp", make_test_jwt({{"sub", "u"}}), true},
      {"payload not an object", token_with_payload("[1]"), true},
      {"undecodable", "a..c", true},
  };
  for (const auto& c : cases) EXPECT_EQ(jwt_expires_within(c.token, 60, clock), c.expiring) << c.name;

  // A window so wide that exp - seconds leaves the 64-bit range reads as already past.
  EXPECT_TRUE(jwt_expires_within(make_test_jwt({{"exp", now}}), std::numeric_limits<std::int64_t>::max(), clock));
  EXPECT_TRUE(jwt_expires_within(token_with_payload(R"({"exp":-9223372036854775807})"), 10, clock));
  EXPECT_FALSE(jwt_expires_within(token_with_payload(R"({"exp":9223372036854775807})"), -10, clock));
}

TEST(JwtExpiresWithin, AClockBeforeTheEpochCountsAsZero) {
  const ManualClock before_epoch(std::chrono::system_clock::time_point(-100s));
  EXPECT_FALSE(jwt_expires_within(make_test_jwt({{"exp", 61}}), 60, before_epoch));
  EXPECT_TRUE(jwt_expires_within(make_test_jwt({{"exp", 60}}), 60, before_epoch));
}

}  // namespace
}  // namespace voro::client
