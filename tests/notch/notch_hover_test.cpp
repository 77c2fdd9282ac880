#include <gtest/gtest.h>

#include "notch/hover.h"
#include "notch_fixture.h"

namespace voro::notch {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

constexpr ScreenGeometry kScreen{0, 0, 1920, 1080};

class NotchHoverTest : public NotchTest {
 protected:
  // One watcher tick with the pointer at (x, y), 60 ms after the last.
  Strings tick_at(double x, double y) {
    pointer.move_to(x, y);
    clock.advance(60ms);
    watcher.tick();
    return take_events();
  }
  HoverWatcher watcher{app, kScreen};
};

const Strings kEnter{"voro://notch-hover true"};
const Strings kLeave{"voro://notch-hover false"};
const Strings kNothing{};

TEST_F(NotchHoverTest, EntersAtTheFirstTickAndIgnoresAShortAbsence) {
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
