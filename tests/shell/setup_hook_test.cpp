#include "shell/setup_hook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <thread>

#include "base/app_paths.h"
#include "calls/call_state.h"
#include "crm/pending_targets.h"
#include "feature_flags/feature_flags.h"
#include "net/runtime.h"
#include "notch/notch_startup.h"
#include "notch/panel_state.h"
#include "platform/fake/fake_content_protection.h"
#include "platform/fake/fake_pointer.h"
#include "services/app_prefs.h"
#include "shell/app.h"
#include "team/onboarding.h"
#include "client/keychain_fixture.h"
#include "platform/fake/fake_desktop_shell.h"
#include "support/fake_voro_service.h"
#include "support/temp_dir.h"
#include "support/test_jwt.h"
#include "webapp/generated_context.h"

namespace voro::shell {
namespace {

using Outcome = Result<void, std::string>;

std::string account_token() {
  return ::voro::testing::make_test_jwt(
      ::voro::testing::account_claims(std::chrono::system_clock::now() + std::chrono::hours(1)));
}

// The hook on the fake desktop with every declared window, a data folder of its own and an in-memory keychain.
class SetupHookTest : public client::KeychainTest {
 protected:
  void SetUp() override {
    KeychainTest::SetUp();
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    app.context = webapp::build_context();
    for (const auto& declaration : app.context->windows) (void)desktop->fake_windows.create(declaration);
    app.desktop = desktop;
    app.events = desktop;
    app.states.manage(program_notch_environment(pointer, runtime));
  }
  void TearDown() override {
    notch::stop_notch(app);
    services::set_enabled({});
    KeychainTest::TearDown();
  }

  Outcome run_setup() {
    return setup(app, SetupPorts{
                          .runtime = runtime,
                          .windows = protection,
                          .engine = {.start_detection = [this](ipc::App&, const EngineWiring&) { ++detections; },
                                     .configure_ask_and_context =
                                         [this](ipc::App&) -> Outcome {
                                       ++context_configures;
                                       return {};
                                     }},
                          .start_updater = [this](ipc::App&) { updater_started = true; },
                      });
  }
  bool visible(const char* label) { return desktop->fake_windows.window(label)->visible; }
  bool engine_started() const { return app.states.get<CoreStarted>() != nullptr; }

  testing::TempDir data;
  // Time moves only when a test moves it; the wall clock starts at the real date so test tokens are current.
  ManualClock clock{std::chrono::system_clock::now()};
  net::Runtime runtime{{.clock = &clock}};
  platform::fake::FakeContentProtection protection;
  platform::fake::FakePointer pointer;
  std::shared_ptr<platform::fake::FakeDesktopShell> desktop = std::make_shared<platform::fake::FakeDesktopShell>();
  ipc::App app;
  int detections = 0;
  int context_configures = 0;  // the screen context, which captures the screen once open
  bool updater_started = false;
};

TEST_F(SetupHookTest, AnotherIdentityStopsStartUp) {
  auto context = std::make_shared<webapp::GeneratedContext>(*app.context);
  context->package.identifier = "com.voro.app.dev";
  app.context = context;
  const auto failed = run_setup();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "runtime bundle identifier com.voro.app.dev does not match compiled identity com.voro.app");
  EXPECT_EQ(app.states.get<services::AppPrefsHandle>(), nullptr);
}

TEST_F(SetupHookTest, AFreshStartShowsOnboardingAndRegistersEveryState) {
  ASSERT_TRUE(run_setup());
  EXPECT_TRUE(visible("onboarding"));
  EXPECT_FALSE(visible("notch"));
  EXPECT_FALSE(engine_started());
  EXPECT_EQ(detections, 0);
  EXPECT_EQ(context_configures, 0) << "nothing reads the screen before sign-in and onboarding";
  EXPECT_TRUE(updater_started);
  EXPECT_NE(app.states.get<services::AppPrefsHandle>(), nullptr);
  EXPECT_NE(app.states.get<notch::NotchPanelState>(), nullptr);
  EXPECT_NE(app.states.get<crm::PendingCallPage>(), nullptr);
  EXPECT_NE(app.states.get<team::OnboardingHandle>(), nullptr);
  // The call state is there for a notch page loaded before the engine: it reads "no call".
  EXPECT_NE(app.states.get<calls::SharedCallState>(), nullptr);
}

TEST_F(SetupHookTest, AStoredFinishedAccountStartsOnTheNotchWithTheEngine) {
  const std::string token = account_token();
  store(client::kSessionJwtAccount, token);
  team::OnboardingState finished;
  finished.completed = true;
  finished.step = 5;
  finished.completed_users.push_back(std::string(::voro::testing::kTestUserId));
  ASSERT_TRUE(team::save_onboarding_state(app_support_path(team::kOnboardingFileName), finished));

  ASSERT_TRUE(run_setup());
  EXPECT_TRUE(visible("notch"));
  EXPECT_FALSE(visible("onboarding"));
  EXPECT_TRUE(engine_started());
  EXPECT_EQ(detections, 1);
  EXPECT_EQ(context_configures, 1);
  EXPECT_NE(app.states.get<calls::MicOwnerFlag>(), nullptr);
}

TEST_F(SetupHookTest, OptionalWindowsWhoseFlagsAreOffAreClosedBeforeTheFirstSurface) {
  for (const std::string_view label : {"buddy", "chat"}) {
    auto optional = *webapp::find_window_declaration("onboarding");
    optional.label = label;
    ASSERT_TRUE(desktop->fake_windows.create(optional));
  }
  store(client::kSessionJwtAccount, account_token());
  store(client::kEnabledFeaturesAccount, R"(["chat_window"])");
  ASSERT_TRUE(run_setup());
  EXPECT_FALSE(desktop->fake_windows.exists("buddy"));
  EXPECT_TRUE(desktop->fake_windows.exists("chat"));
  const auto& calls = desktop->fake_windows.calls;
  const auto hidden = std::find(calls.begin(), calls.end(), "hide buddy");
  ASSERT_NE(hidden, calls.end());
  EXPECT_EQ(*std::next(hidden), "close buddy");
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return call.ends_with(" chat"); }),
            0);
}

TEST_F(SetupHookTest, StoredFeaturesRuleTheFirstSurface) {
  store(client::kSessionJwtAccount, account_token());
  store(client::kEnabledFeaturesAccount, R"(["buddy_window"])");
  ASSERT_TRUE(run_setup());
  EXPECT_TRUE(services::is_enabled("buddy_window"));
}

TEST_F(SetupHookTest, ARestoreOverFiveSecondsIsLeftToTheBackgroundWhichPromotesTheSurface) {
  testing::FakeVoroService service;
  testing::ScopedEnv api{"VORO_API_URL", service.base_url()};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const std::string renewed = account_token();
  service.route("POST", "/auth/token/refresh", [&, released](const net::ServerRequest&) {
    released.wait();
    return net::ServerResponse::json(200, {{"access_token", renewed}, {"refresh_token", "refresh-2"},
                                           {"expires_in_secs", 3600}, {"features", nlohmann::json::array()}});
  });
  // Only a refresh token is stored: the restore has to renew, and the service holds the renewal.
  store(client::kRefreshTokenAccount, "refresh-1");
  team::OnboardingState finished;
  finished.completed = true;
  finished.step = 5;
  finished.completed_users.push_back(std::string(::voro::testing::kTestUserId));
  ASSERT_TRUE(team::save_onboarding_state(app_support_path(team::kOnboardingFileName), finished));

  // Once the renewal is held, the five seconds pass.
  std::thread timer([&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (service.requests_to("POST", "/auth/token/refresh").empty() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    clock.advance(kRestoreWaitLimit);
    runtime.check_timers();
  });
  const auto done = run_setup();
  timer.join();
  const bool first_onboarding = visible("onboarding");
  const bool first_engine = engine_started();
  release.set_value();  // before any assertion, so the service never stays held
  ASSERT_TRUE(done);
  EXPECT_TRUE(first_onboarding);
  EXPECT_FALSE(first_engine);

  // The pages that said why the session could not be read hear that it is back.
  const auto signed_in_told = [&] {
    const auto sent = desktop->events.sent();
    return std::any_of(sent.begin(), sent.end(), [](const auto& event) { return event.event == "auth:signed-in"; });
  };
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(engine_started() && signed_in_told()) && std::chrono::steady_clock::now() < give_up) {
    desktop->run_main_tasks();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(engine_started());
  EXPECT_TRUE(signed_in_told());
  EXPECT_TRUE(visible("notch"));
  EXPECT_FALSE(visible("onboarding"));
}

}  // namespace
}  // namespace voro::shell
