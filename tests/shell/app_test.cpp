#include "shell/app.h"

#include <gtest/gtest.h>

#include "crm/pending_targets.h"

namespace voro::shell {
namespace {

TEST(StateRegistry, FirstRegistrationWins) {
  StateRegistry states;
  EXPECT_EQ(states.get<int>(), nullptr);
  EXPECT_TRUE(states.manage(std::make_shared<int>(1)));
  EXPECT_FALSE(states.manage(std::make_shared<int>(2)));
  EXPECT_EQ(*states.get<int>(), 1);
}

TEST(StateRegistry, PendingSlotsAreDistinct) {
  StateRegistry states;
  register_initial_states(states);
  states.get<crm::PendingContact>()->set("contact-7");
  EXPECT_EQ(states.get<crm::PendingAppSection>()->take(), std::nullopt);
  EXPECT_EQ(states.get<crm::PendingReview>()->take(), std::nullopt);
  EXPECT_EQ(states.get<crm::PendingContact>()->take(), "contact-7");
  EXPECT_EQ(states.get<crm::PendingContact>()->take(), std::nullopt);
}

TEST(RunApp, FailedBuildExitsWith101AndSaysWhy) {
  ::testing::internal::CaptureStderr();
  bool looped = false;
  const int status = run_app([](App&) -> Result<void, std::string> { return err(std::string("identity mismatch")); },
                             [&](App&) { looped = true; });
  EXPECT_EQ(status, 101);
  EXPECT_FALSE(looped);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "error while building Voro: identity mismatch\n");
}

TEST(RunApp, SetupFillsTheRegistryBeforeTheLoop) {
  bool saw_states = false;
  EXPECT_EQ(run_app(setup, [&](App& app) { saw_states = app.states.get<crm::PendingReview>() != nullptr; }), 0);
  EXPECT_TRUE(saw_states);
}

}  // namespace
}  // namespace voro::shell
