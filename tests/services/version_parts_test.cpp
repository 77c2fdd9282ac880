#include "services/version_parts.h"

#include <gtest/gtest.h>

namespace voro::services {
namespace {

TEST(VersionParts, ParsesDottedTexts) {
  const std::pair<const char*, std::optional<VersionParts>> cases[] = {
      {"1.2", VersionParts{1, 2, 0}},
      {"1.2.3", VersionParts{1, 2, 3}},
      {"1.2.3-beta.1", VersionParts{1, 2, 3}},
      {"1.2.3+7", VersionParts{1, 2, 3}},
      {" \t1.2.3 \n", VersionParts{1, 2, 3}},
      {"1.2.3.4", VersionParts{1, 2, 3}},
      {"+1.2.3", VersionParts{1, 2, 3}},
      {"18446744073709551615.0.1", VersionParts{18446744073709551615u, 0, 1}},
      {"18446744073709551616.0.1", std::nullopt},
      {"1..3", std::nullopt},
      {"1", std::nullopt},
      {"1.x.3", std::nullopt},
      {"1.2.-rc", std::nullopt},
      {"1.2.", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"1.-2.3", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_version_parts(text), expected) << text;
}

TEST(VersionParts, PendingVersionStaysOnlyWhileAhead) {
  EXPECT_TRUE(pending_is_ahead("0.1.60", "0.1.59"));
  EXPECT_FALSE(pending_is_ahead("0.1.60", "0.1.60"));
  EXPECT_FALSE(pending_is_ahead("0.1.59", "0.1.60"));
  EXPECT_TRUE(pending_is_ahead("0.2", "0.1.99"));
  // Without a triple on either side, any other non-blank text stays.
  EXPECT_TRUE(pending_is_ahead("release-2", "0.1.59"));
  EXPECT_FALSE(pending_is_ahead(" release-2 ", "release-2"));
  EXPECT_FALSE(pending_is_ahead("  ", "0.1.59"));
}

}  // namespace
}  // namespace voro::services
