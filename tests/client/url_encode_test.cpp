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
      {".", "."},
      {"..", ".."},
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

// A segment that servers resolve away or drop is refused wherever it came from; dots inside a longer segment and
// anything after the "?" are left alone.
TEST(CheckRouteSegments, RefusesEmptyAndDotSegments) {
  for (const std::string_view path : {"/v1/team/members/", "/v1//x", "/v1/./x", "/v1/../x", "/v1/%2E%2E/x",
                                      "/v1/.%2e/x", "/v1/x/%2E?q=1", "/", "/v1/x/..", ""}) {
    const auto checked = check_route_segments(path);
    ASSERT_FALSE(checked) << path;
    EXPECT_EQ(checked.error(), fmt::format("refused request path with an empty or dot segment: {}", path));
  }
  for (const std::string_view path : {"/v1/teams", "/health", "/v1/x/...", "/v1/.x/a..b", "/v1/%2E%2E%2E",
                                      "/v1/x?a=&b=../c//d", "/v1/a%2Fb"}) {
    EXPECT_TRUE(check_route_segments(path)) << path;
  }
}

}  // namespace
}  // namespace voro::client
