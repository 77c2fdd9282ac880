#pragma once
// The onboarding state of a test: registered from a temporary folder on an application with a fake desktop that
// has the onboarding window, under an in-memory keychain. Sessions are put into memory or the keychain directly.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "client/keychain_fixture.h"
#include "client/session_store.h"
#include "platform/fake/fake_desktop_shell.h"
#include "support/temp_dir.h"
#include "support/test_jwt.h"
#include "team/handoff_snapshot.h"
#include "team/onboarding.h"
#include "team/onboarding_window.h"

namespace voro::team {

class OnboardingFixture : public client::KeychainTest {
 protected:
  void SetUp() override {
    KeychainTest::SetUp();
    ASSERT_TRUE(desktop->fake_windows.create(*webapp::find_window_declaration(kOnboardingWindow)));
    app.desktop = desktop;
    app.events = desktop;
  }

  void register_state() { register_onboarding_state(app, file); }
  OnboardingHandle& onboarding() { return *app.states.get<OnboardingHandle>(); }
  OnboardingHandoffSnapshotHandle& snapshots() { return *app.states.get<OnboardingHandoffSnapshotHandle>(); }
  OnboardingState state() {
    return onboarding().with_state([](const OnboardingState& s) { return s; });
  }
  std::string file_text() const { return read_file(file).value_or("(no file)"); }
  // "<event> <payload>" of every event sent so far.
  std::vector<std::string> events() const {
    std::vector<std::string> lines;
    for (const auto& sent : desktop->events.sent()) lines.push_back(sent.event + " " + sent.payload);
    return lines;
  }

  static std::string token_for(std::string_view sub, std::string_view team = testing::kTestTeamId) {
    auto claims = testing::account_claims(std::chrono::system_clock::now() + std::chrono::hours(1));
    claims["sub"] = sub;
    claims["team_id"] = team;
    return testing::make_test_jwt(claims);
  }
  // The test user's account session on `team`, in memory.
  static void sign_in_memory(std::string_view team = testing::kTestTeamId) {
    client::remember_session_token(token_for(testing::kTestUserId, team));
  }
  void sign_in_keychain_only() { store(client::kSessionJwtAccount, token_for(testing::kTestUserId)); }
  static std::string test_key(std::string_view team = testing::kTestTeamId) {
    return team_user_key(team, testing::kTestUserId);
  }

  testing::TempDir dir;
  std::filesystem::path file = dir.path() / "onboarding.json";
  std::shared_ptr<platform::fake::FakeDesktopShell> desktop = std::make_shared<platform::fake::FakeDesktopShell>();
  ipc::App app;
};

}  // namespace voro::team
