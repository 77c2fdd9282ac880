#include <gtest/gtest.h>

#include "notch/drag.h"
#include "notch/panel.h"
#include "notch_fixture.h"

namespace voro::notch {
namespace {

using namespace std::chrono_literals;
using platform::PhysicalPosition;
using Strings = std::vector<std::string>;

// The button goes down at the start and comes up after `held` (never, when zero); the pointer moves by (dx, dy)
// while it is down. Driven by the manual clock the watcher sleeps on.
class ScriptedPointer final : public platform::Pointer {
 public:
  ScriptedPointer(const ManualClock& clock, std::chrono::milliseconds held, double dx, double dy)
      : clock_(clock), start_(clock.now()), held_(held), dx_(dx), dy_(dy) {}
  std::optional<platform::PointerLocation> location() override {
    return platform::PointerLocation{960 + (down() ? dx_ : 0), 10 + (down() ? dy_ : 0)};
  }
  bool primary_button_down() override { return down(); }
  bool wait_for_motion(const platform::PointerLocation&, std::chrono::milliseconds) override { return false; }
  void wake() override {}

 private:
  bool down() const { return held_ > 0ms && clock_.now() - start_ < held_; }
  const ManualClock& clock_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::milliseconds held_;
  double dx_;
  double dy_;
};

class NotchDragTest : public NotchTest {
 protected:
  NotchDragTest() {
    // The attached large panel at the top centre of the 1920-wide monitor.
    (void)windows().set_size("notch", {720, 580});
    (void)windows().set_position("notch", kAttached);
    take_calls();
  }
  // A session with the pointer scripted; the watcher runs inline, the finish waits on the main thread.
  void script(std::chrono::milliseconds held, double dx = 0, double dy = 0) {
    script_.emplace(clock, held, dx, dy);
    routed.target = &*script_;
  }
  void begin(std::chrono::milliseconds held, double dx = 0, double dy = 0) {
    script(held, dx, dy);
    ASSERT_TRUE(notch_begin_detach_drag(app));
  }
  std::vector<std::string> finish() {
    desktop->run_main_tasks();
    return take_events();
  }

  static constexpr PhysicalPosition kAttached{600, 0};
  std::optional<ScriptedPointer> script_;
};

using ScriptedDrag = NotchDragTest;

TEST_F(ScriptedDrag, AClickWithoutMovementSnapsBack) {
  begin(40ms);
  (void)windows().set_position("notch", {600, 0});
  EXPECT_EQ(finish(), (Strings{"voro://notch-drag {\"active\":true,\"outcome\":null}", "voro://notch-tier \"large\"",
                               "voro://notch-panel true", "voro://notch-drag {\"active\":false,\"outcome\":\"noop\"}"}));
  EXPECT_TRUE(state->sized_panel.get());
  EXPECT_FALSE(state->drag_active.load());
}

TEST_F(ScriptedDrag, AButtonNeverSeenDownGivesUpAfter160Ms) {
  const auto started = clock.now();
  begin(0ms);
  EXPECT_GE(clock.now() - started, 160ms);
  EXPECT_LT(clock.now() - started, 200ms);
  EXPECT_EQ(finish().back(), "voro://notch-drag {\"active\":false,\"outcome\":\"noop\"}");
}

TEST_F(NotchDragTest, CountsOnlyAPullDownFurtherThanSideways) {
  struct Case {
    double dx;
    double dy;
    bool pulled;
  };
  for (const Case c : {Case{0, 5, false}, Case{12, 10, false}, Case{0, 6, true}, Case{-5, 6, true}}) {
    script(100ms, c.dx, c.dy);
    state->drag_active = true;
    const DragSession session{state->drag_generation.load(), false, {960, 10}, kAttached};
    const DragWatch watch = watch_drag(app, session);
    EXPECT_TRUE(watch.current);
    EXPECT_EQ(watch.pulled, c.pulled) << c.dx << "," << c.dy;
  }
}

TEST_F(ScriptedDrag, APullReleasedOutsideTheZoneDetaches) {
  begin(100ms, 0, 40);
  (void)windows().set_position("notch", {600, 80});
  take_calls();
  const auto events = finish();
  EXPECT_EQ(take_calls(), (Strings{"set_min_size notch 520x420", "set_resizable notch on", "set_shadow notch on",
                                   "set_level notch floating", "show notch"}));
  EXPECT_EQ(events, (Strings{"voro://notch-drag {\"active\":true,\"outcome\":null}", "voro://notch-tier \"large\"",
                             "voro://notch-panel true", "voro://notch-detached true",
                             "voro://notch-drag {\"active\":false,\"outcome\":\"detached\"}"}));
  EXPECT_TRUE(state->detached.get());
  EXPECT_FALSE(state->sized_panel.get());
}

TEST_F(ScriptedDrag, APullReleasedInsideTheZoneSnapsBack) {
  begin(100ms, 0, 40);
  (void)windows().set_position("notch", {610, 20});
  EXPECT_EQ(finish().back(), "voro://notch-drag {\"active\":false,\"outcome\":\"noop\"}");
  EXPECT_EQ(notch().position, kAttached);
}

TEST_F(ScriptedDrag, AFailedDetachRestoresTheAttachedPanel) {
  windows().failures["set_level"] = "no level";
  begin(100ms, 0, 40);
  (void)windows().set_position("notch", {600, 300});
  (void)windows().set_size("notch", {900, 700});
  const auto events = finish();
  EXPECT_EQ(notch().size, (platform::PhysicalSize{720, 580}));
  EXPECT_EQ(notch().position, kAttached);
  EXPECT_EQ(events, (Strings{"voro://notch-drag {\"active\":true,\"outcome\":null}", "voro://notch-tier \"large\"",
                             "voro://notch-panel true", "voro://notch-detached false",
                             "voro://notch-drag {\"active\":false,\"outcome\":\"failed\"}"}));
  EXPECT_FALSE(state->detached.get());
}

TEST_F(ScriptedDrag, AFloatingWindowBarelyMovedStaysFloating) {
  state->detached.set(true);
  (void)windows().set_position("notch", {300, 300});
  begin(100ms);
  (void)windows().set_position("notch", {301, 301});  // about 1.4 points
  const auto events = finish();
  EXPECT_EQ(events, (Strings{"voro://notch-drag {\"active\":true,\"outcome\":null}", "voro://notch-detached true",
                             "voro://notch-drag {\"active\":false,\"outcome\":\"noop\"}"}));
}

TEST_F(ScriptedDrag, AFloatingWindowMovedIntoTheZoneReattaches) {
  state->detached.set(true);
  (void)windows().set_position("notch", {300, 300});
  begin(100ms);
  (void)windows().set_position("notch", {620, 10});
  const auto before = state->geometry_generation.load();
  const auto events = finish();
  EXPECT_EQ(events, (Strings{"voro://notch-drag {\"active\":true,\"outcome\":null}", "voro://notch-tier \"small\"",
                             "voro://notch-detached false", "voro://notch-panel false",
                             "voro://notch-drag {\"active\":false,\"outcome\":\"reattached\"}"}));
  EXPECT_EQ(state->geometry_generation.load(), before + 1);
  EXPECT_TRUE(state->hover_suppressed.load());
  EXPECT_EQ(notch().size, (platform::PhysicalSize{200, 34}));
  EXPECT_EQ(notch().position, (PhysicalPosition{860, 0}));
  EXPECT_EQ(notch().level, platform::WindowLevel::AboveMenuBar);
}

TEST_F(ScriptedDrag, HidingMidSessionEndsItOnceAndTheFinishDoesNothing) {
  begin(100ms, 0, 40);
  ASSERT_TRUE(hide_notch(app));
  (void)windows().set_position("notch", {600, 300});
  EXPECT_EQ(finish(), (Strings{"voro://notch-drag {\"active\":true,\"outcome\":null}",
                               "voro://notch-drag {\"active\":false,\"outcome\":\"failed\"}"}));
  EXPECT_FALSE(state->detached.get());
}

TEST_F(ScriptedDrag, ASecondStartDuringASessionStartsNothing) {
  state->drag_active = true;
  ASSERT_TRUE(notch_begin_detach_drag(app));
  EXPECT_TRUE(take_events().empty());
}

TEST_F(NotchDragTest, StartRefusals) {
  gate_open = false;
  EXPECT_EQ(notch_begin_detach_drag(app).error(), "notch not ready");
  gate_open = true;
  pointer.lose();
  EXPECT_EQ(notch_begin_detach_drag(app).error(), "pointer location unavailable");
  EXPECT_EQ(take_events(), Strings{"voro://notch-drag {\"active\":false,\"outcome\":\"failed\"}"});
  EXPECT_FALSE(state->drag_active.load());
}

TEST_F(NotchDragTest, ReattachWhileAttachedDoesNothing) {
  ASSERT_TRUE(notch_reattach(app));
  EXPECT_TRUE(take_calls().empty());
  EXPECT_TRUE(take_events().empty());
}

TEST_F(NotchDragTest, ReattachZoneAtScaleOneAndTwo) {
  struct Case {
    double scale;
    PhysicalPosition at;
    bool inside;
  };
  // A 720-wide window on a 1920-wide monitor (scale 1) or 3840-wide (scale 2): centred at x 600 or 1560.
  const Case cases[] = {
      {1, {600, 24}, true},  {1, {600, 25}, false}, {1, {672, 0}, true},   {1, {673, 0}, false},
      {2, {1560, 48}, true}, {2, {1560, 49}, false}, {2, {1704, 0}, true}, {2, {1705, 0}, false},
  };
  for (const auto& c : cases) {
    windows().monitor = platform::MonitorInfo{"m", {0, 0}, {static_cast<std::uint32_t>(1920 * c.scale), 1080}, c.scale};
    (void)windows().set_position("notch", c.at);
    EXPECT_EQ(notch_is_in_reattach_zone(windows()).value(), c.inside) << c.scale << " " << c.at.x << "," << c.at.y;
  }
}

}  // namespace
}  // namespace voro::notch
