#include "client/api_base_url.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace voro::client {
namespace {

TEST(ApiBaseUrl, NormalizeRemovesEveryTrailingSlash) {
  EXPECT_EQ(normalize_api_base_url("http://127.0.0.1:9000///"), "http://127.0.0.1:9000");
  EXPECT_EQ(normalize_api_base_url("https://x.test/api/"), "https://x.test/api");
  EXPECT_EQ(normalize_api_base_url("///"), "");
  EXPECT_EQ(normalize_api_base_url(""), "");
}

TEST(ApiBaseUrl, EnvironmentWinsEvenWhenEmpty) {
  {
    testing::ScopedEnv env("VORO_API_URL", "http://127.0.0.1:8787/");
    EXPECT_EQ(resolve_api_base_url(), "http://127.0.0.1:8787");
  }
  {
    testing::ScopedEnv env("VORO_API_URL", "");
    EXPECT_EQ(resolve_api_base_url(), "");
  }
  testing::ScopedEnv env("VORO_API_URL", std::nullopt);
  EXPECT_EQ(resolve_api_base_url(), kBuiltInApiOrigin);
}

}  // namespace
}  // namespace voro::client
