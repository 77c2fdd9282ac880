// The onboarding commands and events against the shared contract fixtures that the web interface's fake native
// side answers with: each case is produced here from the state it names.

#include <gtest/gtest.h>

#include "net/runtime.h"
#include "protocol/json/record.h"
#include "support/command_probe.h"
#include "support/contract_case.h"
#include "support/manual_spawner.h"
#include "team/onboarding_bindings.h"
#include "team/onboarding_commands.h"
#include "team/onboarding_fixture.h"

namespace voro::team {
namespace {

using voro::testing::contract_case;

class OnboardingContractTest : public OnboardingFixture {
 protected:
  void SetUp() override {
    OnboardingFixture::SetUp();
    register_state();
    register_onboarding_commands(commands, runtime, clock);
  }

  // Sends the case's arguments and checks its result or error.
  void expect_case(const std::string& command, const std::string& name) {
    SCOPED_TRACE(command + "#" + name);
    const nlohmann::json expected = contract_case("commands/" + command + ".json", name);
    shell_answer.reset();
    commands.dispatch({command, expected.at("args"), {"onboarding"}, [&](ipc::Answer answer) {
                         shell_answer = answer ? platform::web_json_text(answer.value())
                                               : "error: " + platform::web_json_text(answer.error());
                       }});
    spawner.run();
    ASSERT_TRUE(shell_answer);
    if (expected.contains("error")) {
      EXPECT_EQ(*shell_answer, "error: " + expected.at("error").dump());
    } else if (shell_answer->starts_with("error: ")) {
      ADD_FAILURE() << *shell_answer;
    } else {
      EXPECT_EQ(nlohmann::json::parse(*shell_answer), expected.at("result"));
    }
  }
  void set_stored_step(std::uint8_t step) {
    onboarding().with_state([&](OnboardingState& s) { s.step = step; });
  }

  ManualClock clock;
  net::Runtime runtime;
  voro::testing::ManualSpawner spawner;
  ipc::Dispatcher commands{app, spawner};
  std::optional<std::string> shell_answer;
};

TEST_F(OnboardingContractTest, StepsAndStatus) {
  expect_case("get_onboarding_status", "fresh");
  for (const std::string name : {"step_1", "step_5", "step_3"}) expect_case("set_onboarding_step", name);
  expect_case("get_onboarding_status", "step_3");
  expect_case("sync_onboarding_permissions", "step_3");
  EXPECT_EQ(nlohmann::json::parse(desktop->events.sent().back().payload),
            contract_case("events/onboarding-step.json", "step_3").at("payload"));
  set_stored_step(2);
  expect_case("get_onboarding_status", "step_2");
  set_stored_step(5);
  expect_case("get_onboarding_status", "step_5");
  expect_case("sync_onboarding_permissions", "step_5");

  // The keychain names the account, but no membership is in memory yet.
  sign_in_keychain_only();
  expect_case("set_onboarding_step", "finish_without_team");
  sign_in_memory();
  expect_case("set_onboarding_step", "finish_from_keyboard");
  EXPECT_EQ(nlohmann::json::parse(desktop->events.sent().at(desktop->events.sent().size() - 2).payload),
            contract_case("events/onboarding-step.json", "completed").at("payload"));
  expect_case("get_onboarding_status", "completed");
  expect_case("sync_onboarding_permissions", "completed");
  expect_case("enter_app_after_auth", "ok");
}

TEST_F(OnboardingContractTest, ContinueAfterASignIn) {
  const auto answer = [&](const std::string& name) {
    return contract_case("commands/continue_onboarding.json", name);
  };
  const auto run = [&] {
    auto status = runtime.block_on([&] { return continue_onboarding(runtime, app, onboarding()); });
    return status ? protocol::json::to_value(status.value()) : nlohmann::json(status.error());
  };
  EXPECT_EQ(run(), answer("signed_out").at("error"));
  sign_in_memory();
  EXPECT_EQ(run(), answer("to_step_2").at("result"));
  ASSERT_TRUE(set_onboarding_step(app, onboarding(), clock, 5, true, false));
  EXPECT_EQ(run(), answer("completed").at("result"));
}

TEST_F(OnboardingContractTest, TheDayViewHandOff) {
  expect_case("onboarding_handoff_peek", "signed_out");
  sign_in_memory();
  expect_case("onboarding_handoff_peek", "none");
  const auto pending =
      protocol::json::from_value<OnboardingHandoff>(contract_case("commands/onboarding_handoff_peek.json", "pending")
                                                        .at("result"));
  ASSERT_TRUE(pending);
  onboarding().with_state([&](OnboardingState& s) { s.pending_notch_handoffs[test_key()] = pending.value(); });
  expect_case("onboarding_handoff_peek", "pending");
  expect_case("onboarding_handoff_publish_snapshot", "ok");
}

}  // namespace
}  // namespace voro::team
