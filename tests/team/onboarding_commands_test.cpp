#include "team/onboarding_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>

#include "net/runtime.h"
#include "protocol/json/record.h"
#include "support/command_probe.h"
#include "support/manual_spawner.h"
#include "session/session_hooks.h"
#include "team/day_view_handoff.h"
#include "team/onboarding_bindings.h"
#include "team/onboarding_fixture.h"

namespace voro::team {
namespace {

using namespace std::chrono_literals;

std::string step_event(int step, bool completed) {
  return fmt::format(R"(voro://onboarding-step {{"step":{},"completed":{}}})", step, completed);
}

std::string handoff_event(const OnboardingHandoff& handoff) {
  return std::string(kOnboardingHandoffPendingEvent) + " " + protocol::json::to_text(handoff);
}

class OnboardingCommandsTest : public OnboardingFixture {
 protected:
  Result<std::uint8_t, std::string> set_step(std::uint8_t step, bool completed = false, bool dismiss = false) {
    return set_onboarding_step(app, onboarding(), clock, step, completed, dismiss);
  }
  // Installs surface and ask seams that record their calls and answer `failure` when it is set.
  void record_seams(std::optional<std::string> failure = std::nullopt) {
    app.apply_surface = [this, failure](ipc::App&) -> Result<void, std::string> {
      seam_calls.push_back("surface");
      if (failure) return err(*failure);
      return {};
    };
    app.ensure_ask_services = [this](ipc::App&) -> Result<void, std::string> {
      seam_calls.push_back("ask");
      return {};
    };
  }

  ManualClock clock;
  std::vector<std::string> seam_calls;
};

// Who is signed in when a step is set.
enum class Session { None, KeychainOnly, Memory };

struct SetStepCase {
  std::string name;
  Session session;
  std::uint8_t step;
  bool completed;
  std::string answer;  // the step, or the error text
  int finished_step;   // the step the file holds afterwards; 0: no file written
  bool preloads_notch;  // a signed-in account's stored step starts the notch's page

  friend void PrintTo(const SetStepCase& row, std::ostream* out) { *out << row.name; }
};

class SetStepTable : public OnboardingCommandsTest, public ::testing::WithParamInterface<SetStepCase> {};

TEST_P(SetStepTable, AnswersSavesAndAnnounces) {
  const SetStepCase& row = GetParam();
  register_state();
  if (row.session == Session::KeychainOnly) sign_in_keychain_only();
  if (row.session == Session::Memory) sign_in_memory();
  int preloads = 0;
  client::install_session_hooks(app, [&preloads](client::SessionHooks& hooks) { hooks.preload_notch = [&preloads](ipc::App&) { ++preloads; }; });

  const auto answer = set_step(row.step, row.completed, true);
  EXPECT_EQ(answer ? std::to_string(answer.value()) : answer.error(), row.answer);
  EXPECT_EQ(preloads, row.preloads_notch ? 1 : 0);
  // A refused finish keeps the capped step in memory, unsaved and unannounced.
  EXPECT_EQ(state().step, row.finished_step != 0 ? row.finished_step : std::min<int>(row.step, 5));
  if (row.finished_step == 0) {
    EXPECT_EQ(file_text(), "(no file)");
    EXPECT_TRUE(events().empty());
    return;
  }
  EXPECT_EQ(load_onboarding_state(file), state());
  std::vector<std::string> expected{step_event(row.finished_step, row.completed)};
  if (row.completed) {
    const auto handoff = pending_handoff_for(state(), test_key());
    ASSERT_TRUE(handoff);
    EXPECT_TRUE(std::regex_match(handoff->id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(handoff->created_at_ms, 1'800'000'000'000u);
    EXPECT_TRUE(handoff->requires_explicit_dismiss);
    EXPECT_EQ(handoff->event_id, std::nullopt);
    EXPECT_EQ(state().completed_team_users, std::vector<std::string>{test_key()});
    expected.push_back(handoff_event(*handoff));
  }
  EXPECT_EQ(events(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SetStepTable,
    ::testing::Values(SetStepCase{"capped", Session::None, 9, false, "5", 5, false},
                      SetStepCase{"back_to_sign_in", Session::Memory, 1, false, "1", 1, true},
                      SetStepCase{"finish_signed_out", Session::None, 5, true, std::string(kSignInBeforeFinishingText), 0,
                                  false},
                      // The keychain names the user, but a membership needs the session in memory.
                      SetStepCase{"finish_keychain_only", Session::KeychainOnly, 5, true,
                                  std::string(kTeamSessionNotReadyText), 0, false},
                      SetStepCase{"finish", Session::Memory, 3, true, "5", 5, true}),
    [](const auto& row) { return row.param.name; });

TEST_F(OnboardingCommandsTest, AFinishReusesThePendingHandOffAndNoneOnceSeen) {
  register_state();
  sign_in_memory();
  ASSERT_TRUE(set_step(5, true, true));
  const OnboardingHandoff first = *pending_handoff_for(state(), test_key());

  // Again, from the mouse this time: the same hand-off, its dismissal rule unchanged, announced again.
  clock.advance(1h);
  ASSERT_TRUE(set_step(5, true, false));
  EXPECT_EQ(pending_handoff_for(state(), test_key()), first);
  EXPECT_EQ(events().back(), handoff_event(first));

  ASSERT_TRUE(onboarding_handoff_ack(onboarding(), snapshots(), first.id));
  const auto sent = events().size();
  ASSERT_EQ(set_step(5, true).value(), 5);
  EXPECT_EQ(events().size(), sent + 1);
  EXPECT_EQ(events().back(), step_event(5, true));
  EXPECT_TRUE(state().pending_notch_handoffs.empty());
  EXPECT_EQ(load_onboarding_state(file).seen_notch_handoffs.at(test_key()), first.id);
}

// Sees each event as it is sent: whether the file held the finish then, and whether the onboarding lock was free.
class ObservingEmitter final : public platform::EventEmitter {
 public:
  ObservingEmitter(std::filesystem::path file, OnboardingHandle& onboarding)
      : file_(std::move(file)), onboarding_(onboarding) {}
  Result<void, std::string> emit(std::string_view event, const platform::WebJson&) override {
    std::string seen = std::string(event) + " saved=" + (load_onboarding_state(file_).completed ? "yes" : "no");
    if (event == kOnboardingHandoffPendingEvent) {
      auto status = std::async(std::launch::async, [this] { return get_onboarding_status(onboarding_); });
      seen += status.wait_for(60s) == std::future_status::ready ? " lock=free" : " lock=held";
    }
    observed.push_back(seen);
    return {};
  }
  Result<void, std::string> emit_to(std::string_view, std::string_view, const platform::WebJson&) override {
    return {};
  }
  std::vector<std::string> observed;

 private:
  std::filesystem::path file_;
  OnboardingHandle& onboarding_;
};

TEST_F(OnboardingCommandsTest, AFinishSavesThenAnnouncesTheStepThenTheHandOffOutsideTheLock) {
  register_state();
  sign_in_memory();
  auto observer = std::make_shared<ObservingEmitter>(file, onboarding());
  app.events = observer;
  ASSERT_EQ(set_step(5, true).value(), 5);
  EXPECT_EQ(observer->observed, (std::vector<std::string>{"voro://onboarding-step saved=yes",
                                                          "voro://onboarding-handoff-pending saved=yes lock=free"}));
}

TEST_F(OnboardingCommandsTest, AFailedSaveAnswersTheTextSendsNothingAndKeepsTheChange) {
  ASSERT_TRUE(write_file_atomically(dir.path() / "blocker", "x"));
  file = dir.path() / "blocker" / "onboarding.json";
  register_state();
  sign_in_memory();
  const auto answer = set_step(5, true);
  ASSERT_FALSE(answer);
  EXPECT_FALSE(answer.error().empty());
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(state().completed);
  EXPECT_TRUE(pending_handoff_for(state(), test_key()));
  EXPECT_FALSE(mark_playbook_skipped(onboarding()));
  EXPECT_FALSE(reset_onboarding(app, onboarding(), snapshots()));
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(desktop->fake_windows.calls.empty());
}

TEST_F(OnboardingCommandsTest, ContinueNeedsAnAccountAndMovesOnboardingOn) {
  register_state();
  net::Runtime runtime;
  const auto run = [&] {
    auto answer = runtime.block_on([&] { return continue_onboarding(runtime, app, onboarding()); });
    return answer ? protocol::json::to_text(answer.value()) : answer.error();
  };
  EXPECT_EQ(run(), kSignInFirstText);
  client::remember_session_token(token_for("device-1"));
  EXPECT_EQ(run(), kSignInFirstText);
  EXPECT_TRUE(events().empty());

  sign_in_memory();
  EXPECT_EQ(run(), R"({"step":2,"completed":false})");
  EXPECT_EQ(events(), std::vector<std::string>{step_event(2, false)});

  // A finished account answers the stored step as it is, uncapped.
  onboarding().with_state([&](OnboardingState& s) {
    mark_complete_for_user(s, test_key(), std::string(testing::kTestUserId));
    s.step = 7;
  });
  EXPECT_EQ(run(), R"({"step":7,"completed":true})");
}

TEST_F(OnboardingCommandsTest, SyncPermissionsAppliesTheSurfaceOnlyOnceFinished) {
  register_state();
  record_seams();
  sign_in_memory();
  onboarding().with_state([](OnboardingState& s) { s.step = 7; });
  auto status = sync_onboarding_permissions(app, onboarding());
  ASSERT_TRUE(status);
  EXPECT_EQ(status.value(), (OnboardingStatus{7, false}));
  EXPECT_TRUE(seam_calls.empty());

  ASSERT_TRUE(set_step(5, true));
  record_seams("gate failed");
  status = sync_onboarding_permissions(app, onboarding());
  ASSERT_TRUE(status) << "the gate's failure is not the command's";
  EXPECT_EQ(status.value(), (OnboardingStatus{5, true}));
  EXPECT_EQ(seam_calls, std::vector<std::string>{"surface"});
}

struct EnterCase {
  std::string name;
  std::optional<bool> signed_in;
  bool finished;
  bool on_a_team;  // the session in memory names a team: an account session
  bool surface;    // whether the surface gate runs

  friend void PrintTo(const EnterCase& row, std::ostream* out) { *out << row.name; }
};

class EnterAppTable : public OnboardingCommandsTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterAppTable, AppliesTheSurfaceOnlyWhenTheRowSaysSo) {
  const EnterCase& row = GetParam();
  register_state();
  record_seams("gate failed");
  sign_in_memory();
  if (row.finished) {
    ASSERT_TRUE(set_step(5, true));
  }
  if (!row.on_a_team) {
    auto claims = testing::account_claims(std::chrono::system_clock::now() + 1h);
    claims.erase("team_id");
    client::remember_session_token(testing::make_test_jwt(claims));
  }
  const auto answer = enter_app_after_auth(app, row.signed_in);
  EXPECT_EQ(seam_calls.size(), row.surface ? 1u : 0u);
  if (row.surface) {
    EXPECT_EQ(answer ? "" : answer.error(), "gate failed");
  } else {
    EXPECT_TRUE(answer);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, EnterAppTable,
                         ::testing::Values(EnterCase{"false_finished", false, true, true, false},
                                           EnterCase{"true_finished", true, true, true, true},
                                           EnterCase{"true_finished_without_team", true, true, false, true},
                                           EnterCase{"true_unfinished", true, false, true, false},
                                           EnterCase{"absent_finished", std::nullopt, true, true, true},
                                           EnterCase{"absent_finished_without_team", std::nullopt, true, false, false},
                                           EnterCase{"absent_unfinished", std::nullopt, false, true, false}),
                         [](const auto& row) { return row.param.name; });

TEST_F(OnboardingCommandsTest, PlaybookSkipIsKeptPerMembershipAndSavedWithoutOne) {
  register_state();
  ASSERT_TRUE(mark_playbook_skipped(onboarding()));
  EXPECT_TRUE(load_onboarding_state(file).playbook_skipped_team_users.empty());
  sign_in_memory();
  ASSERT_TRUE(mark_playbook_skipped(onboarding()));
  EXPECT_EQ(load_onboarding_state(file).playbook_skipped_team_users, std::vector<std::string>{test_key()});
}

TEST_F(OnboardingCommandsTest, ResetSavesAnnouncesEmptiesTheSnapshotAndBringsTheWindowForward) {
  register_state();
  sign_in_memory();
  ASSERT_TRUE(set_step(5, true));
  snapshots().with_snapshot([&](auto& held) { held = OnboardingHandoffSnapshot{test_key(), "h", {}}; });

  ASSERT_TRUE(reset_onboarding(app, onboarding(), snapshots()));
  EXPECT_EQ(load_onboarding_state(file), initial_onboarding_state());
  EXPECT_EQ(state(), initial_onboarding_state());
  EXPECT_EQ(events().back(), step_event(1, false));
  EXPECT_FALSE(snapshots().with_snapshot([](const auto& held) { return held.has_value(); }));
  EXPECT_EQ(desktop->fake_windows.calls,
            (std::vector<std::string>{"center onboarding", "show onboarding", "focus onboarding"}));
  const auto* window = desktop->fake_windows.window(kOnboardingWindow);
  EXPECT_TRUE(window->visible && window->focused);

  // A window failure comes after the reset is saved and announced.
  desktop->fake_windows.failures["show"] = "window gone";
  ASSERT_TRUE(set_step(3));
  const auto answer = reset_onboarding(app, onboarding(), snapshots());
  EXPECT_EQ(answer ? "" : answer.error(), "window gone");
  EXPECT_EQ(events().back(), step_event(1, false));
  EXPECT_EQ(load_onboarding_state(file).step, 1);
}

TEST_F(OnboardingCommandsTest, TheWindowOperationsNeedNoWindow) {
  ipc::App headless;
  EXPECT_TRUE(open_onboarding_window(headless));
  close_onboarding_window(headless);

  ASSERT_TRUE(open_onboarding_window(app));
  close_onboarding_window(app);
  EXPECT_FALSE(desktop->fake_windows.window(kOnboardingWindow)->visible);
  desktop->fake_windows.failures["hide"] = "ignored";
  close_onboarding_window(app);
}

// Closing the setup window hides it; the program ends only when that leaves nothing to see or reopen it from:
// before onboarding is complete, on a desktop that shows no tray icon.
TEST_F(OnboardingCommandsTest, ClosingTheWindowHidesItAndEndsTheProgramOnlyWithNoWayBack) {
  register_state();
  platform::TraySpec tray;
  tray.id = "voro";
  ASSERT_TRUE(desktop->fake_tray.build(tray));
  install_onboarding_close(app);
  const auto close = [this] {
    ASSERT_TRUE(open_onboarding_window(app));
    desktop->fake_windows.request_close(kOnboardingWindow);
    desktop->run_main_tasks();
    ASSERT_TRUE(desktop->fake_windows.exists(kOnboardingWindow));
    EXPECT_FALSE(desktop->fake_windows.window(kOnboardingWindow)->visible);
  };
  close();
  EXPECT_FALSE(desktop->quit_requested()) << "the tray icon can reopen it";

  desktop->fake_tray.host_present = false;
  close();
  EXPECT_TRUE(desktop->quit_requested());
}

TEST_F(OnboardingCommandsTest, HidingTheWindowForTheNotchEndsNothingAndDropsItsPage) {
  register_state();
  desktop->fake_tray.host_present = false;
  install_onboarding_close(app);
  sign_in_memory();
  ASSERT_TRUE(set_step(5, true));
  ASSERT_TRUE(open_onboarding_window(app));
  ASSERT_TRUE(desktop->fake_windows.window("onboarding")->page_loaded);
  close_onboarding_window(app);
  desktop->run_main_tasks();
  EXPECT_FALSE(desktop->quit_requested());
  // Nobody sees the page any more: it is dropped, and loads again when onboarding shows.
  EXPECT_FALSE(desktop->fake_windows.window("onboarding")->page_loaded);
  ASSERT_TRUE(open_onboarding_window(app));
  EXPECT_TRUE(desktop->fake_windows.window("onboarding")->page_loaded);
}

TEST_F(OnboardingCommandsTest, SignOutOpensTheWindowOnTheMainThread) {
  register_state();
  const auto hook = client::session_hooks(app).open_onboarding_window;
  ASSERT_TRUE(hook);
  ASSERT_TRUE(hook(app));
  EXPECT_TRUE(desktop->fake_windows.calls.empty());
  desktop->run_main_tasks();
  EXPECT_EQ(desktop->fake_windows.calls,
            (std::vector<std::string>{"center onboarding", "show onboarding", "focus onboarding"}));
}

TEST_F(OnboardingCommandsTest, TheBridgeRefusesAStepOutsideAByteBeforeTouchingTheState) {
  register_state();
  net::Runtime runtime;
  testing::ManualSpawner spawner;
  ipc::Dispatcher commands(app, spawner);
  register_onboarding_commands(commands, runtime, clock);
  const auto call = [&](std::string name, nlohmann::json args) {
    std::string text;
    commands.dispatch({std::move(name), std::move(args), {"onboarding"},
                       [&](ipc::Answer answer) { text = testing::answer_text(answer); }});
    return text;
  };
  for (const int step : {256, -1}) {
    EXPECT_EQ(call("set_onboarding_step", {{"step", step}}).rfind("error: \"invalid args `step`", 0), 0u) << step;
  }
  EXPECT_EQ(file_text(), "(no file)");
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(call("set_onboarding_step", {{"step", 4}, {"completed", nullptr}}), "4");
  EXPECT_EQ(call("get_onboarding_step", nlohmann::json::object()), "4");
  EXPECT_EQ(call("get_onboarding_status", nlohmann::json::object()), R"({"step":4,"completed":false})");
}

}  // namespace
}  // namespace voro::team
