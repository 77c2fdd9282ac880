#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "notch/hover.h"
#include "notch_fixture.h"

namespace voro::notch {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

constexpr ScreenGeometry kScreen{0, 0, 1920, 1080};

class NotchHoverTest : public NotchTest {
 protected:
  // The watcher has seen the pointer once, away from the notch: a hover is a move onto it.
  void SetUp() override { tick_at(0, 500); }
  // One watcher tick with the pointer at (x, y), 60 ms after the last.
  Strings tick_at(double x, double y) {
    pointer.move_to(x, y);
    clock.advance(60ms);
    watcher.tick();
    return take_events();
  }
  // One turn of the watcher's loop: its pause (the fake's waits end at once), then a tick.
  Strings step() {
    watcher.pause();
    watcher.tick();
    return take_events();
  }
  // Steps until the watcher waits for motion; the events seen meanwhile.
  Strings step_until_resting() {
    Strings seen;
    const int waits = pointer.waits();
    for (int i = 0; i < 20 && pointer.waits() == waits; ++i) {
      for (auto& event : step()) seen.push_back(event);
    }
    EXPECT_GT(pointer.waits(), waits) << "the watcher never rested";
    return seen;
  }
  HoverWatcher watcher{app, kScreen};
};

const Strings kEnter{"voro://notch-hover true"};
const Strings kLeave{"voro://notch-hover false"};
const Strings kNothing{};

TEST_F(NotchHoverTest, EntersAtTheFirstTickAfterAMoveOntoTheNotchAndIgnoresAShortAbsence) {
  EXPECT_EQ(tick_at(960, 17), kEnter);
  EXPECT_EQ(tick_at(960, 20), kNothing);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tick_at(960, 500), kNothing);  // out for 180 ms
  EXPECT_EQ(tick_at(960, 17), kNothing);
  EXPECT_EQ(tick_at(960, 17), kNothing);
}

TEST_F(NotchHoverTest, LeavesAtTheFirstTick280MsAfterTheFirstTickOutside) {
  ASSERT_EQ(tick_at(960, 17), kEnter);
  // Ticks outside at 0, 60, ..., 240 ms stay quiet; the one at 300 ms reports the leave.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tick_at(960, 500), kNothing) << i;
  EXPECT_EQ(tick_at(960, 500), kLeave);
  EXPECT_EQ(tick_at(960, 500), kNothing);
}

TEST_F(NotchHoverTest, StaysQuietAfterAReattachUntilThePointerLeft) {
  state->hover_suppressed = true;
  EXPECT_EQ(tick_at(960, 17), kNothing);
  EXPECT_TRUE(state->hover_suppressed.load());
  EXPECT_EQ(tick_at(960, 500), kNothing);
  EXPECT_FALSE(state->hover_suppressed.load());
  EXPECT_EQ(tick_at(960, 17), kEnter);
}

TEST_F(NotchHoverTest, HotkeyInputEndsTheHoverAtTheNextTick) {
  ASSERT_EQ(tick_at(960, 17), kEnter);
  state->hotkey_input.set(true);
  EXPECT_EQ(tick_at(960, 17), kLeave);
  EXPECT_EQ(tick_at(960, 17), kNothing);
}

TEST_F(NotchHoverTest, QuietWhileDraggingOrDetached) {
  state->detached.set(true);
  EXPECT_EQ(tick_at(960, 17), kNothing);
  state->detached.set(false);
  state->drag_active = true;
  EXPECT_EQ(tick_at(960, 17), kNothing);
}

TEST_F(NotchHoverTest, StreamsThePointerOverASizedPanelAndSkipsALostPointer) {
  state->sized_panel.set(true);
  EXPECT_EQ(tick_at(100, 900), Strings{"voro://notch-cursor [100.0,900.0]"});
  pointer.lose();
  clock.advance(60ms);
  watcher.tick();
  EXPECT_TRUE(take_events().empty());
}

TEST_F(NotchHoverTest, ANewGeometryAfterAReattachResetsTheHoverSilently) {
  ASSERT_EQ(tick_at(960, 17), kEnter);
  windows().monitor = platform::MonitorInfo{"right", {1920, 0}, {1280, 800}, 1.0};
  state->geometry_generation.fetch_add(1);
  EXPECT_EQ(tick_at(960, 17), kNothing);           // the old place, now outside: no leave for a reset hover
  EXPECT_EQ(tick_at(1920 + 640, 17), kEnter);      // the pill on the new monitor
}

// The desktop's scale or monitor changes while the program runs: the zone is worked out again in logical points,
// the pointer's space, so the pill's centre is found where the user sees it at each scale.
TEST_F(NotchHoverTest, AScreenChangedAtRunTimeMovesTheZoneWithIt) {
  struct Row {
    platform::MonitorInfo monitor;
    double centre_x;  // the pill's centre in logical points
    double old_centre_x;
  };
  const Row rows[] = {
      {{"main", {0, 0}, {1920, 1080}, 2.0}, 480, 960},          // scale 1 -> 2: 960 x 540 points
      {{"main", {0, 0}, {1920, 1080}, 1.0}, 960, 480},          // back to 1
      {{"wide", {0, 0}, {5120, 2880}, 2.0}, 1280, 960},         // another monitor at scale 2
      {{"right", {3840, 0}, {2560, 1440}, 2.0}, 1920 + 640, 1280},  // a monitor to the right at scale 2
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(*row.monitor.name);
    windows().monitor = row.monitor;
    notch_screen_changed(app);
    EXPECT_EQ(tick_at(row.old_centre_x, 17), kNothing);
    EXPECT_EQ(tick_at(row.centre_x, 500), kNothing);
    EXPECT_EQ(tick_at(row.centre_x, 17), kEnter);
    Strings left;
    for (int i = 0; i < 7; ++i) {
      for (auto& event : tick_at(row.centre_x, 500)) left.push_back(event);
    }
    EXPECT_EQ(left, kLeave);
  }
}

TEST_F(NotchHoverTest, WaitsForMotionOnceThePointerRestsAndTicksAgainWhenItMoves) {
  pointer.move_to(100, 500);
  for (int i = 0; i < 6; ++i) step();  // the first tick finds the pointer; five more find it still there
  EXPECT_EQ(pointer.waits(), 0);
  for (int i = 1; i <= 3; ++i) {
    step();
    EXPECT_EQ(pointer.waits(), i);
  }
  pointer.move_to(960, 17);
  EXPECT_EQ(step(), kEnter);  // the wait ended on the move
  for (int i = 0; i < 5; ++i) step();
  EXPECT_EQ(pointer.waits(), 4) << "ticks every 60 ms again until the pointer rests anew";
  step();
  EXPECT_EQ(pointer.waits(), 5);
}

// A resting watcher is woken only by motion or the panel state, unless a refused shortcut registration is to be
// tried again: then its wait ends in time for the retry.
TEST_F(NotchHoverTest, ARestingWatcherWaitsWithoutLimitUnlessAShortcutRetryIsDue) {
  int registrations = 0;
  std::const_pointer_cast<NotchEnvironment>(app.states.get<NotchEnvironment>())->register_hotkeys =
      [&registrations](ipc::App&) { ++registrations; };  // refused: nothing gets registered
  pointer.move_to(100, 500);
  step_until_resting();
  EXPECT_EQ(pointer.last_wait_limit(), 3s);
  const int before = registrations;
  clock.advance(3s);
  step();
  EXPECT_EQ(registrations, before + 1);

  gate_open = false;  // onboarding again: the gate registers them itself once it opens
  step();
  EXPECT_GT(pointer.last_wait_limit(), 1h);
  EXPECT_EQ(registrations, before + 1);
}

TEST_F(NotchHoverTest, KeepsTickingWhileALeaveOrTheCursorStreamIsPending) {
  ASSERT_EQ(tick_at(960, 17), kEnter);
  pointer.move_to(960, 500);
  const auto left_at = clock.now();
  EXPECT_EQ(step_until_resting(), kLeave);
  EXPECT_GE(clock.now() - left_at, 280ms);

  pointer.move_to(100, 900);  // outside the sized panel too
  state->sized_panel.set(true);
  const int waits = pointer.waits();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(step(), Strings{"voro://notch-cursor [100.0,900.0]"});
  EXPECT_EQ(pointer.waits(), waits);
  state->sized_panel.set(false);
  step_until_resting();
}

// Every way the notch can come to hold a pointer that did not move: none is a hover, and the pointer's first move
// afterwards, still over the notch, is.
TEST_F(NotchHoverTest, OnlyThePointersOwnMovementEntersTheNotch) {
  struct Case {
    const char* name;
    std::function<void(NotchPanelState&)> before;  // the notch as it was while the pointer came to rest
    std::function<void(NotchPanelState&)> change;  // what changed under the resting pointer
  };
  const auto nothing = [](NotchPanelState&) {};
  const Case cases[] = {
      {"a card grows to the medium tier", nothing, [](NotchPanelState& s) { s.active_tier.set(NotchTier::kMedium); }},
      {"the workspace opens", nothing, [](NotchPanelState& s) { s.active_tier.set(NotchTier::kLarge); }},
      {"a card fits a sized panel", nothing, [](NotchPanelState& s) { s.sized_panel.set(true); }},
      {"a card grows from the listening strip", [](NotchPanelState& s) { s.active_tier.set(NotchTier::kCallIdle); },
       [](NotchPanelState& s) { s.active_tier.set(NotchTier::kLarge); }},
      {"an armed shortcut lets go", [](NotchPanelState& s) { s.active_tier.set(NotchTier::kMedium); s.hotkey_armed.set(true); },
       [](NotchPanelState& s) { s.hotkey_armed.set(false); }},
      {"a drag ends", [](NotchPanelState& s) { s.active_tier.set(NotchTier::kMedium); s.drag_active = true; },
       [](NotchPanelState& s) { s.drag_active = false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state->active_tier.set(NotchTier::kSmall);
    state->sized_panel.set(false);
    state->hotkey_armed.set(false);
    state->drag_active = false;
    c.before(*state);
    HoverWatcher fresh(app, kScreen);
    // The hover events of one tick; a sized panel streams the cursor besides.
    const auto hovers_at = [&](double x, double y) {
      pointer.move_to(x, y);
      clock.advance(60ms);
      fresh.tick();
      Strings hovers;
      for (auto& event : take_events()) {
        if (event.starts_with("voro://notch-hover")) hovers.push_back(event);
      }
      return hovers;
    };
    hovers_at(0, 500);
    EXPECT_EQ(hovers_at(960, 300), kNothing) << "outside the pill, or while the notch takes no hover";
    EXPECT_EQ(hovers_at(960, 300), kNothing);
    c.change(*state);
    EXPECT_EQ(hovers_at(960, 300), kNothing) << "the notch changed under a pointer at rest";
    EXPECT_EQ(hovers_at(960, 300), kNothing);
    EXPECT_EQ(hovers_at(961, 300), kEnter) << "the pointer moved over the notch";
  }
}

TEST_F(NotchHoverTest, APanelThePageClosesEndsTheHoverSoTheNextMoveOverTheNotchEntersAgain) {
  struct Case {
    const char* name;
    std::function<void(NotchPanelState&)> open;  // the panel the pointer was over
  };
  const Case cases[] = {
      {"the workspace", [](NotchPanelState& s) { s.active_tier.set(NotchTier::kLarge); }},
      {"a card at the medium tier", [](NotchPanelState& s) { s.active_tier.set(NotchTier::kMedium); }},
      {"a fitted card", [](NotchPanelState& s) { s.sized_panel.set(true); }},
      {"the listening strip of a call", [](NotchPanelState& s) { s.active_tier.set(NotchTier::kCallIdle); }},
  };
  // The hover events of one tick; a fitted card streams the cursor besides.
  const auto hovers_at = [&](double x, double y) {
    Strings hovers;
    for (auto& event : tick_at(x, y)) {
      if (event.starts_with("voro://notch-hover")) hovers.push_back(event);
    }
    return hovers;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.open(*state);
    state->expanded.set(true);
    ASSERT_EQ(hovers_at(960, 8), kEnter);
    ASSERT_EQ(hovers_at(1186, 79), kNothing) << "a click on the card's button, inside the panel";
    // The button closes the panel (Skip on a consent card, Done, a call's end) under the resting pointer.
    state->expanded.set(false);
    state->sized_panel.set(false);
    state->active_tier.set(NotchTier::kSmall);
    EXPECT_EQ(hovers_at(1186, 79), kLeave) << "at once, not after the leave delay";
    EXPECT_EQ(hovers_at(960, 8), kEnter) << "straight back to the notch, well within the leave delay";
    for (int i = 0; i < 8; ++i) tick_at(0, 500);  // away past the leave delay, for the next case
  }
}

TEST_F(NotchHoverTest, APointerFirstFoundOverTheNotchIsNoHoverUntilItMoves) {
  HoverWatcher fresh(app, kScreen);
  pointer.move_to(960, 17);
  fresh.tick();
  fresh.tick();
  EXPECT_EQ(take_events(), kNothing);
  pointer.move_to(962, 17);
  fresh.tick();
  EXPECT_EQ(take_events(), kEnter);
}

// The watcher on its own thread; its waits for motion hold until the pointer moves or something wakes them.
class RunningHoverTest : public NotchHoverTest {
 protected:
  RunningHoverTest() { pointer.hold_waits(true); }
  // Stops the thread, and says whether the stop ended its wait.
  bool stop() {
    auto stopped = std::async(std::launch::async, [this] { thread.stop(); });
    const bool prompt = stopped.wait_for(30s) == std::future_status::ready;
    if (!prompt) pointer.move_to(-1, -1);  // ends the wait, so the test can end
    return prompt;
  }
  HoverThread thread;
};

// A card that grows under a pointer at rest wakes the watcher, which finds no hover in it: the user did not move.
// The pointer's next move over the card is one.
TEST_F(RunningHoverTest, AZoneThatGrowsUnderTheRestingPointerIsNoHoverUntilThePointerMoves) {
  pointer.move_to(960, 100);  // below the pill, inside the medium panel
  thread.start(app, kScreen);
  pointer.until_waiting();
  EXPECT_EQ(take_events(), kNothing);
  const int waits = pointer.waits();
  state->active_tier.set(NotchTier::kMedium);
  pointer.until_waiting(waits + 1);  // the ticks after the change have run and the watcher rests again
  EXPECT_EQ(take_events(), kNothing);
  const int waits_before_the_move = pointer.waits();  // read first: the watcher may rest again before the next line
  pointer.move_to(961, 100);
  pointer.until_waiting(waits_before_the_move + 1);
  EXPECT_EQ(take_events(), kEnter);
  EXPECT_TRUE(stop());
}

TEST_F(RunningHoverTest, StoppingWakesAWatcherWaitingForMotion) {
  pointer.move_to(100, 500);
  thread.start(app, kScreen);
  pointer.until_waiting();
  EXPECT_TRUE(stop()) << "stop did not wake the wait";
}

TEST_F(NotchHoverTest, GivesUpWithoutAScreen) {
  windows().monitor.reset();
  windows().primary.reset();
  HoverWatcher blind(app, std::nullopt);
  const auto started = clock.now();
  std::atomic<bool> stop{false};
  EXPECT_FALSE(blind.start(stop));
  EXPECT_EQ(clock.now() - started, 40 * 150ms);
}

TEST(NotchZone, FollowsTheTierAndItsMargins) {
  NotchPanelState state;
  struct Case {
    NotchTier tier;
    bool sized;
    double x;
    double y;
    bool inside;
  };
  // The pill spans x 860..1060, y 0..34, no margin; medium 630..1290 by 0..400 plus 16 and 8.
  const Case cases[] = {
      {NotchTier::kSmall, false, 860, 34, true},   {NotchTier::kSmall, false, 859, 10, false},
      {NotchTier::kSmall, false, 1060, 35, false}, {NotchTier::kMedium, false, 614, 408, true},
      {NotchTier::kMedium, false, 613, 10, false}, {NotchTier::kMedium, false, 1306, 409, false},
      {NotchTier::kSmall, true, 600 - 16, 588, true},  // a sized panel of 720 x 580
  };
  for (const auto& c : cases) {
    state.active_tier.set(c.tier);
    state.sized_panel.set(c.sized);
    EXPECT_EQ(pointer_in_notch_zone(&state, kScreen, c.x, c.y), c.inside) << c.x << "," << c.y;
  }
  EXPECT_TRUE(pointer_in_notch_zone(nullptr, ScreenGeometry{0, 0, 100, 800}, 0, 0));  // narrower than the pill
}

}  // namespace
}  // namespace voro::notch
