#include "ipc/state_registry.h"

#include <memory>

#include <gtest/gtest.h>

namespace voro::ipc {
namespace {

TEST(StateRegistry, FirstRegistrationWins) {
  StateRegistry states;
  EXPECT_EQ(states.get<int>(), nullptr);
  EXPECT_TRUE(states.manage(std::make_shared<int>(1)));
  EXPECT_FALSE(states.manage(std::make_shared<int>(2)));
  EXPECT_EQ(*states.get<int>(), 1);
}

TEST(StateRegistry, ObtainMakesTheValueOnceAndKeepsARegisteredOne) {
  StateRegistry states;
  const auto made = states.obtain<int>();
  ASSERT_NE(made, nullptr);
  *made = 7;
  EXPECT_EQ(states.obtain<int>(), made);
  EXPECT_FALSE(states.manage(std::make_shared<int>(2)));

  ASSERT_TRUE(states.manage(std::make_shared<double>(1.5)));
  EXPECT_EQ(*states.obtain<double>(), 1.5);
}

}  // namespace
}  // namespace voro::ipc
