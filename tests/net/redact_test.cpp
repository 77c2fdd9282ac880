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
      {"https://h/v1?access_key=k&Signing-Key=s", "https://h/v1?access_key=[redacted]&Signing-Key=[redacted]"},
      {"https://ann:pw@h:8443/v1?x=1", "https://[redacted]@h:8443/v1?x=1"},
      {"http://ann@127.0.0.1", "http://[redacted]@127.0.0.1"},
      {"https://h/v1/a@b", "https://h/v1/a@b"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_url(c.url), c.expected) << c.url;
}

// An id tens of kilobytes long stays out of the error text that names its address.
TEST(RedactTest, LongAddressesAreCutToAReadableLength) {
  const std::string id(70'000, 'x');
  const std::string shown = redact_url("https://h/v1/contacts/" + id + "?token=t");
  EXPECT_EQ(shown, "https://h/v1/contacts/" + id.substr(0, 138) + "…");
  EXPECT_EQ(redact_url("https://h/" + std::string(150, 'y')), "https://h/" + std::string(150, 'y'));
}

}  // namespace
}  // namespace voro::net
