#include "shell/app.h"

#include <pthread.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "crm/pending_targets.h"
#include "shell/startup_thread.h"

namespace voro::shell {
namespace {

TEST(StateRegistry, PendingSlotsAreDistinct) {
  ipc::StateRegistry states;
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
  const int status =
      run_app(webapp::build_context,
              [](ipc::App&) -> Result<void, std::string> { return err(std::string("identity mismatch")); },
              [&](ipc::App&) { looped = true; });
  EXPECT_EQ(status, 101);
  EXPECT_FALSE(looped);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "error while building Voro: identity mismatch\n");
}

TEST(RunApp, ContextThatFailsExitsWith101BeforeTheBuild) {
  ::testing::internal::CaptureStderr();
  bool built = false;
  const int status = run_app(
      []() -> std::shared_ptr<const webapp::GeneratedContext> { throw std::invalid_argument("broken asset table"); },
      [&](ipc::App&) -> Result<void, std::string> {
        built = true;
        return {};
      },
      [](ipc::App&) {});
  EXPECT_EQ(status, 101);
  EXPECT_FALSE(built);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "the generated application context failed during creation: broken asset table\n");
}

TEST(StartupThread, RunsTheJobOnAThreadWithTheRequestedStack) {
  std::size_t stack = 0;
  bool other_thread = false;
  const auto caller = pthread_self();
  const auto ran = run_on_startup_thread("test-startup", kContextThreadStackBytes, [&] {
    other_thread = pthread_equal(pthread_self(), caller) == 0;
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  });
  ASSERT_TRUE(ran.ok());
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, std::size_t{8} * 1024 * 1024);
}

}  // namespace
}  // namespace voro::shell
