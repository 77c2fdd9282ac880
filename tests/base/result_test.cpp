#include "base/result.h"

#include <gtest/gtest.h>

#include <string>

namespace voro {
namespace {

Result<int, std::string> halve(int n) {
  if (n % 2 != 0) return err(std::string("odd"));
  return n / 2;
}

TEST(ResultTest, CarriesAValueOrAnError) {
  const auto good = halve(8);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 4);
  const auto bad = halve(3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "odd");
  EXPECT_EQ(bad.value_or(-1), -1);

  Result<void, std::string> done;
  EXPECT_TRUE(done.ok());
  Result<void, std::string> failed = err("no");
  EXPECT_EQ(failed.error(), "no");
}

}  // namespace
}  // namespace voro
