#include "base/email_extract.h"

#include <gtest/gtest.h>

namespace voro {
namespace {

TEST(ExtractEmail, FollowsTheAddressRules) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"please send it to Jane.Doe+Deals@Example.com tomorrow", "Jane.Doe+Deals@Example.com"},
      {"mail bob@example.com.", std::nullopt},  // the full stop joins the domain and empties the last label
      {"mail bob@example.com. or amy@corp.io", "amy@corp.io"},
      {"bob@localhost", std::nullopt},
      {"bob@example.c", std::nullopt},
      {"bob@example.c0m", std::nullopt},
      {"@example.com", std::nullopt},
      {"a@b.io", "a@b.io"},
      {"first x@one.org then y@two.org", "x@one.org"},
      {"no address here", std::nullopt},
      {"(ana_m%x@sub.mail-host.co.uk)", "ana_m%x@sub.mail-host.co.uk"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(extract_email_from_text(text), expected) << text;
}

}  // namespace
}  // namespace voro
