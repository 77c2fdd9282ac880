#include "shell/surface_gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "calls/call_state.h"
#include "crm/pending_targets.h"
#include "notch/hotkeys.h"
#include "notch/notch_environment.h"
#include "notch/panel.h"
#include "notch/panel_state.h"
#include "platform/fake/fake_pointer.h"
#include "shell/app.h"
#include "team/onboarding_fixture.h"

namespace voro::shell {
namespace {

using Outcome = Result<void, std::string>;

class SurfaceGateTest : public team::OnboardingFixture {
 protected:
  void SetUp() override {
    OnboardingFixture::SetUp();
    ASSERT_TRUE(desktop->fake_windows.create(*webapp::find_window_declaration("notch")));
    register_initial_states(app.states);
    app.states.manage(std::make_shared<notch::NotchEnvironment>(notch::NotchEnvironment{
        clock, pointer, notch::notch_gate_open, [](std::string, std::function<void()>) { return Outcome{}; },
        notch::register_notch_hotkeys, {}, {}}));
    app.states.manage(std::make_shared<notch::NotchPanelState>());
    install_surface_gate(app, ports());
  }

  EnginePorts ports() {
    return EnginePorts{
        .start_detection =
            [this](ipc::App&, const EngineWiring& wiring) {
              steps.push_back("detection");
              detected_calls = wiring.calls;
            },
        .configure_ask_and_context = [this](ipc::App&) { return step("ask", ask_failure); },
        .configure_guide = [this](ipc::App&) { return step("guide", std::nullopt); },
        .configure_act = [this](ipc::App&) { return step("act", act_failure); },
        .start_wake_sources = [this](ipc::App&, const EngineWiring&) { steps.push_back("wake sources"); },
    };
  }
  Outcome step(const char* name, const std::optional<std::string>& failure) {
    steps.push_back(name);
    if (failure) return err(*failure);
    return {};
  }
  void finish_onboarding() {
    onboarding().with_state([](team::OnboardingState& s) {
      s.completed = true;
      s.step = 5;
      s.completed_users.push_back(std::string(testing::kTestUserId));
    });
  }
  bool visible(const char* label) { return desktop->fake_windows.window(label)->visible; }
  bool engine_started() const { return app.states.get<CoreStarted>() != nullptr; }
  bool sent(std::string_view event) {
    return std::ranges::any_of(desktop->events.sent(), [&](const auto& e) { return e.event == event; });
  }

  ManualClock clock;
  platform::fake::FakePointer pointer;
  std::vector<std::string> steps;
  std::optional<std::string> ask_failure;
  std::optional<std::string> act_failure;
  std::shared_ptr<calls::SharedCallState> detected_calls;
};

struct GateCase {
  std::string name;
  bool account;     // an account session in memory (else a device session)
  bool onboarded;
  bool restore;     // restore_primary_window rather than apply_surface
  bool home;        // the notch home and the engine, else onboarding

  friend void PrintTo(const GateCase& row, std::ostream* out) { *out << row.name; }
};

class GateTable : public SurfaceGateTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(GateTable, ChoosesTheSurface) {
  const GateCase& row = GetParam();
  register_state();
  if (row.account) {
    sign_in_memory();
  } else {
    client::remember_session_token(token_for("device-abc"));
  }
  if (row.onboarded) finish_onboarding();
  ASSERT_TRUE(desktop->fake_windows.show("notch"));

  desktop->fake_windows.calls.clear();
  ASSERT_TRUE(row.restore ? restore_primary_window(app) : apply_surface(app));
  desktop->run_main_tasks();

  EXPECT_EQ(visible("notch"), row.home);
  // An account part-way through onboarding has the notch's page started behind it.
  EXPECT_EQ(std::ranges::count(desktop->fake_windows.calls, "preload notch"), row.account && !row.onboarded ? 1 : 0);
  EXPECT_EQ(visible("onboarding"), !row.home);
  EXPECT_EQ(engine_started(), row.home);
  EXPECT_EQ(std::ranges::count(steps, "detection"), row.home ? 1 : 0);
  // Only the signed-out gate (not the restore) re-announces onboarding; only the restore opens "home".
  EXPECT_EQ(sent(team::kOnboardingStepEvent), !row.home && !row.restore);
  EXPECT_EQ(*app.states.get<crm::PendingAppSection>()->take() == "home", row.home && row.restore)
      << "pending section";
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, GateTable,
    ::testing::Values(GateCase{"SignedInOnboarded", true, true, false, true},
                      GateCase{"SignedInNotOnboarded", true, false, false, false},
                      GateCase{"DeviceSessionOnboarded", false, true, false, false},
                      GateCase{"RestoreSignedInOnboarded", true, true, true, true},
                      GateCase{"RestoreNotOnboarded", true, false, true, false}),
    [](const auto& instance) { return instance.param.name; });

TEST_F(SurfaceGateTest, AWindowFailureIsTheAnswerAndAnEngineFailureOnlyLogged) {
  register_state();
  sign_in_memory();
  finish_onboarding();
  act_failure = "act: no store";
  EXPECT_TRUE(apply_surface(app));
  EXPECT_TRUE(visible("notch"));
  EXPECT_FALSE(engine_started());

  desktop->fake_windows.failures["show"] = "no display";
  const auto failed = apply_surface(app);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no display");
}

TEST_F(SurfaceGateTest, TheEngineStartsOnceAndAFailedStartIsRetriedWhole) {
  act_failure = "act: no store";
  const auto failed = start_voro(app);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "act: no store");
  EXPECT_FALSE(engine_started());
  EXPECT_EQ(detected_calls, nullptr);

  act_failure.reset();
  steps.clear();
  ASSERT_TRUE(start_voro(app));
  // "buddy_window" is off by default: no guide.
  EXPECT_EQ(steps, (std::vector<std::string>{"ask", "act", "detection", "wake sources"}));
  ASSERT_TRUE(start_voro(app));
  EXPECT_EQ(steps.size(), 4u);
}

// A capture database that cannot be opened costs the screen context only: calls are detected, act is configured
// and the notch hotkeys are registered all the same.
TEST_F(SurfaceGateTest, AScreenContextThatCannotStartLeavesTheRestOfTheEngineStarting) {
  register_state();
  sign_in_memory();
  finish_onboarding();
  ask_failure = "database: sqlite: disk I/O error";
  ASSERT_TRUE(start_voro(app));
  EXPECT_EQ(steps, (std::vector<std::string>{"ask", "act", "detection", "wake sources"}));
  EXPECT_TRUE(engine_started());
  EXPECT_NE(app.states.get<calls::SharedCallState>(), nullptr);
  EXPECT_TRUE(notch::hotkeys_registered(app));
}

// The notch's page, loaded behind onboarding, asks for the call state before the engine runs: it is there from
// the start, and the detector the engine starts later works on that same state.
TEST_F(SurfaceGateTest, TheCallStateIsThereBeforeTheEngineAndTheDetectorUsesIt) {
  const auto before = app.states.get<calls::SharedCallState>();
  ASSERT_NE(before, nullptr);
  EXPECT_NE(app.states.get<calls::MicOwnerFlag>(), nullptr);
  ASSERT_TRUE(start_voro(app));
  EXPECT_EQ(detected_calls, before);
  EXPECT_EQ(app.states.get<calls::SharedCallState>(), before);
}

TEST_F(SurfaceGateTest, AStartFromAnotherThreadRunsOnTheMainThreadOnce) {
  bool done = false;
  std::thread worker([&] {
    EXPECT_TRUE(start_voro(app));
    desktop->run_on_main([&done] { done = true; });
  });
  // The worker's start waits for this thread to run it.
  desktop->run_main_loop(done);
  worker.join();
  ASSERT_TRUE(start_voro(app));
  EXPECT_EQ(std::ranges::count(steps, "detection"), 1);
}

}  // namespace
}  // namespace voro::shell
