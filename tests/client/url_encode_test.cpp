#include "client/url_encode.h"

#include <gtest/gtest.h>

namespace voro::client {
namespace {

TEST(PercentEncode, OrdinaryIdsUnchangedRouteCharactersEncoded) {
  struct Case {
    std::string_view value, encoded;
  };
  const Case cases[] = {
      {"0d4c7e1a-3b52-4f0e-9a61-2f8e5c9b7a10", "0d4c7e1a-3b52-4f0e-9a61-2f8e5c9b7a10"},
      {"deal_42.v2~x", "deal_42.v2~x"},
      {"", ""},
      {"a/b", "a%2Fb"},
      {"a?b#c", "a%3Fb%23c"},
      {"50%", "50%25"},
      {"a b+c&d=e", "a%20b%2Bc%26d%3De"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "..."},
      {"\xc3\xa9", "%C3%A9"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.value), c.encoded) << c.value;
}

TEST(Route, EncodesEveryValueInItsPlace) {
  EXPECT_EQ(route("/v1/memory/contacts/{}/activity?limit={}", "c/1", 20), "/v1/memory/contacts/c%2F1/activity?limit=20");
  EXPECT_EQ(route("/v1/handoffs?status={}", "open&all=1"), "/v1/handoffs?status=open%26all%3D1");
  EXPECT_EQ(route("/v1/teams"), "/v1/teams");
}

}  // namespace
}  // namespace voro::client
