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

}  // namespace
}  // namespace voro::ipc
