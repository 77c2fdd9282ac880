#include "net/url.h"

#include <gtest/gtest.h>

#include "net/headers.h"

namespace voro::net {
namespace {

TEST(UrlTest, ParsesTheFormsTheClientsUse) {
  struct Case {
    std::string_view url;
    std::string_view scheme, host;
    std::uint16_t port;
    std::string_view target;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8787", "http", "127.0.0.1", 8787, "/"},
      {"https://api.example.test/v1/teams?x=1", "https", "api.example.test", 443, "/v1/teams?x=1"},
      {"ws://localhost:9/v1/calls/abc/stream", "ws", "localhost", 9, "/v1/calls/abc/stream"},
      {"WSS://[::1]:8443/base", "wss", "::1", 8443, "/base"},
      {"http://host?q", "http", "host", 80, "/?q"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_url(c.url);
    ASSERT_TRUE(parsed) << c.url << ": " << parsed.error();
    EXPECT_EQ(parsed->scheme, c.scheme) << c.url;
    EXPECT_EQ(parsed->host, c.host) << c.url;
    EXPECT_EQ(parsed->port, c.port) << c.url;
    EXPECT_EQ(parsed->target, c.target) << c.url;
  }
}

TEST(UrlTest, RefusesMalformedUrls) {
  for (const std::string_view url :
       {"", "127.0.0.1:80", "ftp://host/", "http://", "http://:80/", "http://h:0/", "http://h:65536/", "http://h:8x/",
        "http://user@h/", "http://h/#frag", "http://[::1/", "http://a b/"}) {
    EXPECT_FALSE(parse_url(url)) << url;
  }
}

TEST(UrlTest, WebSocketBaseRewritesOnlyExactLowerCaseSchemes) {
  EXPECT_EQ(websocket_base_from_api_base("https://api.test:8443/base"), "wss://api.test:8443/base");
  EXPECT_EQ(websocket_base_from_api_base("http://127.0.0.1:1"), "ws://127.0.0.1:1");
  EXPECT_EQ(websocket_base_from_api_base("HTTPS://api.test"), std::nullopt);
  EXPECT_EQ(websocket_base_from_api_base("ftp://api.test"), std::nullopt);
  EXPECT_EQ(websocket_base_from_api_base(""), std::nullopt);
}

TEST(UrlTest, QueryParametersAreDecoded) {
  const auto pairs = parse_query("code=a%2Fb+c&state=&flag&bad=%zz");
  ASSERT_EQ(pairs.size(), 4U);
  EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"code", "a/b c"}));
  EXPECT_EQ(pairs[1].second, "");
  EXPECT_EQ(pairs[2].first, "flag");
  EXPECT_EQ(pairs[3].second, "%zz");
  EXPECT_EQ(split_target("/a/b?x=1").query, "x=1");
  EXPECT_EQ(split_target("/a/b").path, "/a/b");
}

TEST(HeadersTest, ValidityAndCaseInsensitiveLookup) {
  EXPECT_TRUE(is_valid_header_value("Bearer abc.def-ghi\t"));
  EXPECT_FALSE(is_valid_header_value("Bearer abc\r\nx-injected: 1"));
  EXPECT_FALSE(is_valid_header_value(std::string("a\0b", 3)));
  EXPECT_TRUE(is_valid_header_name("x-voro-request-id"));
  EXPECT_FALSE(is_valid_header_name("bad name"));
  EXPECT_FALSE(is_valid_header_name(""));
  const Headers headers = {{"Content-Type", "application/json"}, {"content-type", "text/plain"}};
  EXPECT_EQ(find_header(headers, "CONTENT-TYPE"), "application/json");
  EXPECT_EQ(find_header(headers, "accept"), std::nullopt);
}

}  // namespace
}  // namespace voro::net
