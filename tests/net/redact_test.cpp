#include "net/redact.h"

#include <gtest/gtest.h>

namespace voro::net {
namespace {

TEST(RedactTest, SecretHeadersAreReplaced) {
  const Headers headers = {{"Authorization", "Bearer eyJ.secret.sig"},
                           {"cookie", "session=abc"},
                           {"x-voro-request-id", "req_1_0"},
                           {"x-refresh-token", "r1"}};
  const std::string text = redact_headers(headers);
  EXPECT_EQ(text,
            "Authorization: [redacted]; cookie: [redacted]; x-voro-request-id: req_1_0; x-refresh-token: [redacted]");
}

TEST(RedactTest, SecretQueryValuesAndFragmentsAreReplaced) {
  struct Case {
    std::string_view url, expected;
  };
  const Case cases[] = {
      {"http://127.0.0.1:1/callback?code=abc&state=xyz&lang=en",
       "http://127.0.0.1:1/callback?code=[redacted]&state=[redacted]&lang=en"},
      {"voro://invite/accept?token=t0k", "voro://invite/accept?token=[redacted]"},
      {"https://h/p?access_token=a&Refresh_Token=b&page=2",
       "https://h/p?access_token=[redacted]&Refresh_Token=[redacted]&page=2"},
      {"https://h/cb#access_token=a", "https://h/cb#[redacted]"},
      {"https://h/v1/teams", "https://h/v1/teams"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_url(c.url), c.expected) << c.url;
}

}  // namespace
}  // namespace voro::net
