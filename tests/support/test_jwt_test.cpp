#include "support/test_jwt.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

namespace voro::testing {
namespace {

std::string base64url_decode(std::string text) {
  for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (text.size() % 4 != 0) text.push_back('=');
  std::string decoded(text.size(), '\0');
  const int length =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  decoded.resize(static_cast<std::size_t>(length) -
                 static_cast<std::size_t>(std::count(text.begin(), text.end(), '=')));
  return decoded;
}

TEST(TestJwtTest, ThreeUnpaddedBase64UrlPartsWithTheGivenClaims) {
  const auto expiry = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  nlohmann::json claims = account_claims(expiry);
  claims["note"] = "needs ///>>> url-safe characters ~~~";
  const std::string token = make_test_jwt(claims);

  const auto first = token.find('.');
  const auto second = token.find('.', first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(token.find('.', second + 1), std::string::npos);
  EXPECT_EQ(token.find_first_of("+/="), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(base64url_decode(token.substr(0, first)))["alg"], "HS256");
  const auto payload = nlohmann::json::parse(base64url_decode(token.substr(first + 1, second - first - 1)));
  EXPECT_EQ(payload, claims);
  EXPECT_EQ(payload["exp"], 1'800'000'000);
  EXPECT_EQ(payload["team_id"], kTestTeamId);
  EXPECT_EQ(base64url_decode(token.substr(second + 1)).size(), 32U);
}

TEST(TestJwtTest, Base64UrlMatchesKnownVectors) {
  EXPECT_EQ(base64url(""), "");
  EXPECT_EQ(base64url("f"), "Zg");
  EXPECT_EQ(base64url("fo"), "Zm8");
  EXPECT_EQ(base64url("foo"), "Zm9v");
  EXPECT_EQ(base64url("\xfb\xff"), "-_8");
}

}  // namespace
}  // namespace voro::testing
