#include "notch/hotkeys.h"

#include <gmock/gmock.h>

#include "client/session_store.h"
#include "client/session_tokens.h"
#include "notch/assistant_state.h"
#include "notch/notch_fixture.h"
#include "platform/fake/fake_keychain.h"
#include "support/contract_case.h"
#include "support/manual_spawner.h"
#include "support/test_jwt.h"

namespace voro::notch {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::ShortcutState;

constexpr auto kPressed = ShortcutState::Pressed;
constexpr auto kReleased = ShortcutState::Released;
constexpr auto kPasteStart = R"(voro://dictation-start {"purpose":"paste"})";
constexpr auto kStop = "voro://dictation-stop null";

class HotkeysTest : public NotchTest {
 public:
  HotkeysTest() {
    client::install_keychain(std::make_shared<platform::fake::FakeKeychain>());
    sign_in(1h);
    app.states.emplace<NotchAppState>();
    run_threads_inline = false;
    app.states.get<NotchEnvironment>()->restore_session = [this](ipc::App&) { ++restores; };
    app.states.get<NotchEnvironment>()->sync_gateway_session = [this](ipc::App&) { ++gateway_syncs; };
    register_notch_hotkeys(app);
    take_events();
  }
  ~HotkeysTest() override { client::forget_session_token(); }

  void sign_in(std::chrono::seconds valid_for) {
    client::remember_session_token(
        voro::testing::make_test_jwt(voro::testing::account_claims(clock.wall_now() + valid_for)));
  }
  void send(std::size_t index, ShortcutState key) { desktop->fake_shortcuts.send(shortcut_at(index), key); }
  void backtick(ShortcutState key) { send(4, key); }
  // The hold timers started so far run (each sleeps its 180 ms on the manual clock), then the main thread.
  void let_timers_fire() {
    auto timers = std::move(deferred_threads);
    deferred_threads.clear();
    for (auto& timer : timers) timer();
    desktop->run_main_tasks();
  }
  int restores = 0;
  int gateway_syncs = 0;
};

TEST_F(HotkeysTest, HoldToDictateFollowsThePressAndTheGeneration) {
  struct Step {
    enum Kind { Press, Release, Fire, Disarm, Unregister } kind;
  };
  struct Case {
    std::string name;
    std::vector<Step::Kind> steps;
    std::vector<std::string> events;  // dictation events only
  };
  using enum Step::Kind;
  const Case cases[] = {
      {"a 100 ms tap", {Press, Release, Fire}, {}},
      {"a hold", {Press, Fire, Release}, {kPasteStart, kStop}},
      {"auto-repeat starts no second timer", {Press, Press, Press, Fire, Release}, {kPasteStart, kStop}},
      {"release and press again within the wait", {Press, Release, Press, Fire, Release}, {kPasteStart, kStop}},
      {"a release without a press", {Release}, {}},
      {"disarmed while waiting", {Press, Disarm, Fire, Release}, {}},
      {"disarmed while holding: no stop", {Press, Fire, Disarm, Release}, {kPasteStart}},
      {"unregistered while waiting", {Press, Unregister, Fire, Release}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unregister_notch_hotkeys(app);
    register_notch_hotkeys(app);
    take_events();
    for (const auto step : c.steps) {
      switch (step) {
        case Press: backtick(kPressed); break;
        case Release: backtick(kReleased); break;
        case Fire: let_timers_fire(); break;
        case Disarm: disarm_hotkey(app); break;
        case Unregister: unregister_notch_hotkeys(app); break;
      }
    }
    let_timers_fire();
    auto events = take_events();
    std::erase_if(events, [](const std::string& e) { return !e.starts_with("voro://dictation"); });
    EXPECT_EQ(events, c.events);
  }
}

TEST_F(HotkeysTest, TheHoldOpensTheMediumPanelWithoutFocus) {
  backtick(kPressed);
  let_timers_fire();
  EXPECT_TRUE(notch().visible);
  EXPECT_FALSE(notch().focused);
  EXPECT_EQ(state->active_tier.get(), NotchTier::kMedium);
  EXPECT_TRUE(state->hotkey_input.get());
  end_hotkey_input(app);
  EXPECT_FALSE(state->hotkey_input.get());
}

TEST_F(HotkeysTest, PressesWithoutASessionProbeOncePerInterval) {
  client::forget_session_token();
  for (int i = 0; i < 3; ++i) {
    backtick(kPressed);
    backtick(kReleased);
    clock.advance(500ms);
  }
  EXPECT_EQ(restores, 1);
  EXPECT_THAT(deferred_threads, IsEmpty());
  clock.advance(1s);
  backtick(kPressed);
  EXPECT_EQ(restores, 2);

  send(3, kPressed);  // Super+Shift+A: one restore per press
  send(3, kPressed);
  EXPECT_EQ(restores, 4);
  EXPECT_EQ(gateway_syncs, 4) << "each probe hands the reloaded session to the service client first";
  EXPECT_THAT(take_events(), IsEmpty());
}

TEST_F(HotkeysTest, AskAndChatNeedAUsableSessionAndOpenNoPanelDuringADrag) {
  client::forget_session_token();
  sign_in(30s);
  send(1, kPressed);
  send(1, kReleased);
  EXPECT_THAT(take_events(), IsEmpty());

  sign_in(1h);
  state->drag_active = true;
  send(1, kPressed);
  send(1, kReleased);
  send(3, kPressed);
  EXPECT_THAT(take_events(), ElementsAre(R"(voro://dictation-start {"purpose":"ask"})", kStop,
                                         "voro://hotkey-armed false", "voro://open-chat null"));
  EXPECT_FALSE(notch().visible);

  state->drag_active = false;
  send(3, kPressed);
  EXPECT_TRUE(notch().visible);
  EXPECT_TRUE(notch().focused);
}

TEST_F(HotkeysTest, ARefusedShortcutIsRetriedByReregistering) {
  unregister_notch_hotkeys(app);
  desktop->fake_shortcuts.refused = {shortcut_at(1)};
  register_notch_hotkeys(app);
  EXPECT_TRUE(hotkeys_registered(app));
  for (std::size_t i = 0; i < kShortcutCount; ++i) {
    EXPECT_EQ(desktop->fake_shortcuts.is_registered(shortcut_at(i)), i != 1) << i;
  }
  desktop->fake_shortcuts.refused.clear();
  register_notch_hotkeys(app);
  EXPECT_FALSE(desktop->fake_shortcuts.is_registered(shortcut_at(1)));

  app.states.emplace<NotchPanelState>();
  voro::testing::ManualSpawner spawner;
  ipc::Dispatcher commands{app, spawner};
  register_assistant_commands(commands);
  commands.dispatch(ipc::Invocation{"reregister_hotkeys", nlohmann::json::object(), ipc::CallingWindow{"notch"},
                                    [](ipc::Answer) {}});
  for (std::size_t i = 0; i < kShortcutCount; ++i) EXPECT_TRUE(desktop->fake_shortcuts.is_registered(shortcut_at(i)));

  gate_open = false;  // signed out: the shortcuts go
  commands.dispatch(ipc::Invocation{"reregister_hotkeys", nlohmann::json::object(), ipc::CallingWindow{"notch"},
                                    [](ipc::Answer) {}});
  EXPECT_FALSE(desktop->fake_shortcuts.is_registered(shortcut_at(0)));
}

TEST_F(HotkeysTest, SuperShiftSCyclesOnPressOnly) {
  send(0, kPressed);
  send(0, kReleased);
  EXPECT_THAT(take_events(), ElementsAre("voro://state \"paused\""));
}

TEST_F(HotkeysTest, PayloadsMatchTheContracts) {
  send(1, kPressed);
  send(1, kReleased);
  send(3, kPressed);
  backtick(kPressed);
  let_timers_fire();
  send(0, kPressed);
  std::map<std::string, std::vector<nlohmann::json>> sent;
  for (const auto& e : emitter->sent()) sent[e.event].push_back(nlohmann::json::parse(e.payload));
  const auto payload = [](const std::string& file, const std::string& name) {
    return voro::testing::contract_case("events/" + file + ".json", name).at("payload");
  };
  EXPECT_THAT(sent["voro://dictation-start"], ElementsAre(payload("dictation-start", "ask"),
                                                          payload("dictation-start", "paste")));
  EXPECT_THAT(sent["voro://dictation-stop"], ElementsAre(payload("dictation-stop", "stop")));
  EXPECT_THAT(sent["voro://open-chat"], ElementsAre(payload("open-chat", "open")));
  EXPECT_THAT(sent["voro://hotkey-armed"], ElementsAre(payload("hotkey-armed", "disarmed")));
  EXPECT_THAT(sent["voro://state"], ElementsAre(payload("state", "paused")));
}

}  // namespace
}  // namespace voro::notch
