#include "team/onboarding.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/atomic_file.h"
#include "client/keychain_fixture.h"
#include "platform/fake/recording_event_emitter.h"
#include "support/temp_dir.h"
#include "support/test_jwt.h"

namespace voro::team {
namespace {

using namespace std::chrono_literals;
using platform::fake::SentEvent;

class OnboardingTest : public client::KeychainTest {
 protected:
  void SetUp() override {
    KeychainTest::SetUp();
    app.events = events;
  }

  void write(std::string_view text) const { ASSERT_TRUE(write_file_atomically(file, text)); }
  std::string file_text() const { return read_file(file).value_or("(no file)"); }
  OnboardingState state() const {
    return app.states.get<OnboardingHandle>()->with_state([](const OnboardingState& s) { return s; });
  }
  // An account session of the test user on `team` in memory.
  static void sign_in_memory(std::string_view team = testing::kTestTeamId) {
    auto claims = testing::account_claims(std::chrono::system_clock::now() + 1h);
    claims["team_id"] = team;
    client::remember_session_token(testing::make_test_jwt(claims));
  }
  static client::AuthStatus account(std::string_view team = testing::kTestTeamId) {
    return {true, true, std::string(testing::kTestUserId), std::string(team)};
  }

  testing::TempDir dir;
  std::filesystem::path file = dir.path() / "nested" / "onboarding.json";
  ipc::App app;
  std::shared_ptr<platform::fake::RecordingEventEmitter> events =
      std::make_shared<platform::fake::RecordingEventEmitter>();
};

TEST_F(OnboardingTest, MissingOrUnreadableFileGivesTheInitialStateAndStaysUntouched) {
  EXPECT_EQ(load_onboarding_state(file), initial_onboarding_state());
  write(R"({"step": 3})");
  EXPECT_EQ(load_onboarding_state(file), initial_onboarding_state());
  EXPECT_EQ(file_text(), R"({"step": 3})");
}

TEST_F(OnboardingTest, ReadsSetsInAnyOrderAndMigrates) {
  write(R"({"step": 3, "completed": false, "completed_users": ["b", "a", "b"]})");
  const OnboardingState state = load_onboarding_state(file);
  EXPECT_EQ(state.step, 5);
  EXPECT_EQ(state.schema_version, 7);
  EXPECT_EQ(state.completed_users, (std::vector<std::string>{"a", "b"}));
}

TEST_F(OnboardingTest, SavesPrettyPrintedThroughASibling) {
  OnboardingState state = initial_onboarding_state();
  state.seen_notch_handoffs["t:u"] = "h";
  ASSERT_TRUE(save_onboarding_state(file, state));
  EXPECT_EQ(file_text(),
            "{\n  \"schema_version\": 7,\n  \"step\": 1,\n  \"completed\": false,\n  \"completed_users\": [],\n"
            "  \"completed_team_users\": [],\n  \"active_team_user_key\": null,\n  \"active_user_id\": null,\n"
            "  \"playbook_skipped_team_users\": [],\n  \"pending_notch_handoffs\": {},\n"
            "  \"seen_notch_handoffs\": {\n    \"t:u\": \"h\"\n  }\n}");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
  EXPECT_EQ(load_onboarding_state(file), state);
}

TEST_F(OnboardingTest, StartWithoutAnAccountReturnsToSignInAndSaves) {
  write(R"({"schema_version": 7, "step": 4, "completed": false})");
  EXPECT_FALSE(is_onboarding_complete(app));
  register_onboarding_state(app, file);
  EXPECT_EQ(state().step, 1);
  EXPECT_NE(file_text().find("\"step\": 1,"), std::string::npos);
}

TEST_F(OnboardingTest, StartWithAnAccountKeepsTheStepAndWritesNothing) {
  sign_in_memory();
  write(R"({"schema_version": 7, "step": 4, "completed": false})");
  register_onboarding_state(app, file);
  EXPECT_EQ(state().step, 4);
  EXPECT_EQ(file_text(), R"({"schema_version": 7, "step": 4, "completed": false})");
}

TEST_F(OnboardingTest, SignInOfANewMembershipMovesToStepTwoSavesAndAnnounces) {
  register_onboarding_state(app, file);
  sign_in_memory();
  auto& handle = *app.states.get<OnboardingHandle>();
  ASSERT_TRUE(advance_after_sign_in(app, handle, account()));
  const std::string key = team_user_key(testing::kTestTeamId, testing::kTestUserId);
  EXPECT_EQ(state().step, 2);
  EXPECT_EQ(state().active_team_user_key, key);
  EXPECT_EQ(state().active_user_id, std::string(testing::kTestUserId));
  EXPECT_NE(file_text().find("\"step\": 2,"), std::string::npos);
  EXPECT_EQ(events->sent(),
            (std::vector<SentEvent>{{std::nullopt, "voro://onboarding-step", R"({"step":2,"completed":false})"}}));

  // Another team of the same person starts again at the sign-in step, which the sign-in then completes.
  handle.with_state([](OnboardingState& s) { s.step = 3; });
  sign_in_memory("team-b");
  ASSERT_TRUE(advance_after_sign_in(app, handle, account("team-b")));
  EXPECT_EQ(state().step, 2);
  EXPECT_EQ(state().active_team_user_key, team_user_key("team-b", testing::kTestUserId));
}

TEST_F(OnboardingTest, AFinishedAccountChangesNothing) {
  OnboardingState finished = initial_onboarding_state();
  mark_complete_for_user(finished, std::nullopt, std::string(testing::kTestUserId));
  finished.step = 3;
  ASSERT_TRUE(save_onboarding_state(file, finished));
  register_onboarding_state(app, file);
  const std::string before = file_text();
  sign_in_memory();
  ASSERT_TRUE(advance_after_sign_in(app, *app.states.get<OnboardingHandle>(), account()));
  EXPECT_TRUE(is_onboarding_complete(app));
  EXPECT_EQ(file_text(), before);
  EXPECT_TRUE(events->sent().empty());
}

TEST_F(OnboardingTest, ALegacyFinishIsCreditedToTheFirstAccountWithoutSaving) {
  write(R"({"step": 5, "completed": true})");
  sign_in_memory();
  register_onboarding_state(app, file);
  ASSERT_TRUE(advance_after_sign_in(app, *app.states.get<OnboardingHandle>(), account()));
  const std::string key = team_user_key(testing::kTestTeamId, testing::kTestUserId);
  EXPECT_EQ(state().completed_users, std::vector<std::string>{std::string(testing::kTestUserId)});
  EXPECT_EQ(state().completed_team_users, std::vector<std::string>{key});
  EXPECT_EQ(file_text(), R"({"step": 5, "completed": true})");
  EXPECT_TRUE(events->sent().empty());
}

TEST_F(OnboardingTest, WithoutAUserIdOnlyTheSignInStepMoves) {
  register_onboarding_state(app, file);
  ASSERT_TRUE(advance_after_sign_in(app, *app.states.get<OnboardingHandle>(), client::AuthStatus{}));
  EXPECT_EQ(state().step, 2);
  EXPECT_EQ(state().active_team_user_key, std::nullopt);
}

TEST_F(OnboardingTest, AFailedSaveIsReportedAndTheChangeKept) {
  // A file where the folder should be: the folder cannot be made.
  ASSERT_TRUE(write_file_atomically(dir.path() / "blocker", "x"));
  register_onboarding_state(app, dir.path() / "blocker" / "onboarding.json");
  const auto moved = advance_after_sign_in(app, *app.states.get<OnboardingHandle>(), client::AuthStatus{});
  EXPECT_FALSE(moved);
  EXPECT_EQ(state().step, 2);
  EXPECT_TRUE(events->sent().empty());
}

}  // namespace
}  // namespace voro::team
