#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "notch/native_window.h"
#include "notch/panel.h"
#include "notch_fixture.h"
#include "support/test_paths.h"

namespace voro::notch {
namespace {

using Strings = std::vector<std::string>;

struct Row {
  const char* name;
  std::function<void(NotchTest&)> given;
  std::function<WindowResult(ipc::App&)> operation;
  Strings calls;
  Strings events;
};

void dragging(NotchTest& t) { t.state->drag_active = true; }
void detached(NotchTest& t) { t.state->detached.set(true); }
void pinned(NotchTest& t) { t.state->onboarding_pinned.set(true); }
void signed_out(NotchTest& t) { t.gate_open = false; }
void idle(NotchTest&) {}

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class NotchOperationTable : public NotchTest, public ::testing::WithParamInterface<Row> {};

TEST_P(NotchOperationTable, WindowCallsAndEventsInOrder) {
  const Row& row = GetParam();
  row.given(*this);
  EXPECT_TRUE(row.operation(app));
  EXPECT_EQ(take_calls(), row.calls);
  EXPECT_EQ(take_events(), row.events);
}

INSTANTIATE_TEST_SUITE_P(
    Notch, NotchOperationTable,
    ::testing::Values(
        Row{"expand_focused", idle, [](ipc::App& a) { return expand_notch(a, true); },
            {"show notch", "set_logical_size notch 660x400", "set_position notch 630,0", "focus notch"},
            {"voro://notch-tier \"medium\"", "voro://notch-panel true"}},
        Row{"draft_without_focus_hears_the_pointer", idle,
            [](ipc::App& a) { return expand_to_tier(a, NotchTier::kLarge, false); },
            {"show notch", "set_logical_size notch 720x580", "set_position notch 600,0", "enable_pointer_motion notch"},
            {"voro://notch-tier \"large\"", "voro://notch-panel true"}},
        Row{"expand_while_dragging", dragging, [](ipc::App& a) { return expand_notch(a, true); }, {}, {}},
        Row{"tier_while_dragging", dragging,
            [](ipc::App& a) { return notch_set_tier(a, NotchTier::kMedium, false); }, {}, {}},
        Row{"live_call_workspace_while_dragging_only_shows", dragging, notch_open_live_call_workspace,
            {"show notch"}, {}},
        Row{"expand_while_pinned_shows_onboarding", pinned, [](ipc::App& a) { return expand_notch(a, false); },
            {"set_logical_size notch 760x480", "set_position notch 580,0", "show notch", "set_position notch 580,0",
             "focus notch"},
            {"voro://notch-panel true"}},
        Row{"collapse_while_pinned", pinned, collapse_notch, {}, {}},
        Row{"collapse_signed_out_hides", signed_out, collapse_notch, {"hide notch"}, {}},
        Row{"small_tier_signed_out_hides", signed_out,
            [](ipc::App& a) { return notch_set_tier(a, NotchTier::kSmall, false); }, {"hide notch"}, {}},
        Row{"collapse_detached", detached, collapse_notch, {}, {"voro://notch-panel true"}},
        Row{"collapse", idle, collapse_notch,
            {"show notch", "set_logical_size notch 200x34", "set_position notch 860,0"},
            {"voro://notch-tier \"small\"", "voro://notch-panel false"}},
        Row{"home", idle, show_notch_home,
            {"set_logical_size notch 200x34", "set_position notch 860,0", "show notch", "set_position notch 860,0"},
            {"voro://notch-tier \"small\"", "voro://notch-panel false"}},
        Row{"home_signed_out", signed_out, show_notch_home, {}, {}},
        Row{"home_dragging", dragging, show_notch_home, {"show notch"}, {"voro://notch-panel true"}},
        Row{"home_detached", detached, show_notch_home, {"show notch"},
            {"voro://notch-panel true", "voro://notch-detached true"}},
        Row{"expand_detached_keeps_place", detached, [](ipc::App& a) { return expand_notch(a, true); },
            {"show notch", "focus notch"}, {"voro://notch-tier \"medium\"", "voro://notch-panel true"}},
        Row{"hide_during_drag_ends_it", dragging, hide_notch, {"hide notch"},
            {"voro://notch-drag {\"active\":false,\"outcome\":\"failed\"}"}},
        Row{"call_mode", idle, [](ipc::App& a) { return notch_call_mode(a, true); },
            {"show notch", "set_logical_size notch 240x42", "set_position notch 840,0", "enable_pointer_motion notch"},
            {"voro://notch-tier \"call_idle\"", "voro://notch-panel true"}},
        Row{"resize_medium_clamps_height", idle,
            [](ipc::App& a) { return notch_resize(a, 2, 10, std::nullopt); },
            {"set_logical_size notch 660x34", "set_position notch 630,0"}, {}},
        Row{"resize_large_clamps_both", idle, [](ipc::App& a) { return notch_resize(a, 3, 900, 150); },
            {"set_logical_size notch 200x580", "set_position notch 860,0"}, {}},
        Row{"resize_zero_clamps_to_pill", idle, [](ipc::App& a) { return notch_resize(a, 3, 0, 0); },
            {"set_logical_size notch 200x34", "set_position notch 860,0"}, {}},
        Row{"resize_detached", detached, [](ipc::App& a) { return notch_resize(a, 3, 300, 300); }, {}, {}},
        Row{"resize_bad_tier_signed_out", signed_out, [](ipc::App& a) { return notch_resize(a, 1, 300, 300); }, {},
            {}}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(NotchTest, ResizeRefusesTiersWithoutBounds) {
  for (const std::uint8_t tier : std::initializer_list<std::uint8_t>{0, 1, 4, 255}) {
    auto resized = notch_resize(app, tier, 100, std::nullopt);
    ASSERT_FALSE(resized);
    EXPECT_EQ(resized.error(), "unsupported notch resize tier: " + std::to_string(tier));
  }
  EXPECT_TRUE(take_calls().empty());
}

TEST_F(NotchTest, LargeTierKeepsASizedPanelSizedUnlessFocused) {
  state->sized_panel.set(true);
  ASSERT_TRUE(notch_set_tier(app, NotchTier::kLarge, false));
  EXPECT_TRUE(state->sized_panel.get());
  EXPECT_EQ(notch().size, (platform::PhysicalSize{720, 580}));
  ASSERT_TRUE(notch_set_tier(app, NotchTier::kLarge, true));
  EXPECT_FALSE(state->sized_panel.get());
}

// A card fitted to its content asks for its tier with its size: the window takes that size at once, never the
// tier's whole size first, and the tier is the one asked for.
TEST_F(NotchTest, ATierAskedWithACardsFitTakesTheCardsSizeWithinTheTier) {
  struct FitRow {
    NotchTier tier;
    CardFit fit;
    platform::PhysicalSize expected;
  };
  const FitRow rows[] = {
      {NotchTier::kMedium, {187, 660}, {660, 187}},
      {NotchTier::kLarge, {62, std::nullopt}, {720, 62}},      // no width: the tier's
      {NotchTier::kMedium, {900, 900}, {660, 400}},            // never beyond the tier
      {NotchTier::kLarge, {10, 40}, {200, 34}},                // never below the idle pill
  };
  for (const auto& row : rows) {
    (void)take_calls();
    ASSERT_TRUE(notch_set_tier(app, row.tier, false, row.fit));
    EXPECT_EQ(notch().size, row.expected);
    EXPECT_EQ(state->active_tier.get(), row.tier);
    const auto calls = take_calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return call.starts_with("set_logical_size"); }), 1)
        << "one size, the card's";
  }
}

TEST_F(NotchTest, PinnedToggleAlternatesBetweenNothingAndTheOnboardingPanel) {
  state->onboarding_pinned.set(true);
  for (const bool shows : {true, false, true, false}) {
    ASSERT_TRUE(notch_toggle(app));
    EXPECT_EQ(take_events(), shows ? Strings{"voro://notch-panel true"} : Strings{});
  }
}

TEST_F(NotchTest, AFailingWindowCallEndsTheOperationWithFlagsLeftWritten) {
  windows().failures["set_logical_size"] = "window gone";
  auto expanded = expand_notch(app, true);
  ASSERT_FALSE(expanded);
  EXPECT_EQ(expanded.error(), "window gone");
  EXPECT_TRUE(state->expanded.get());
  EXPECT_EQ(take_events(), Strings{"voro://notch-tier \"medium\""});
}

TEST_F(NotchTest, WithoutANotchWindowTheWindowStepsAreSkipped) {
  app.desktop.reset();
  EXPECT_TRUE(expand_notch(app, true));
  EXPECT_TRUE(collapse_notch(app));
  EXPECT_EQ(take_events(), Strings{"voro://notch-tier \"medium\""});  // the collapse stops before its tier
}

TEST_F(NotchTest, LiveCallWorkspaceNeedsTheGate) {
  gate_open = false;
  auto opened = notch_open_live_call_workspace(app);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "notch not ready");
}

TEST(CameraNotch, AcceptsOnlyPlausibleHousings) {
  using platform::LogicalRect;
  using platform::TopBarAreas;
  struct Case {
    TopBarAreas areas;
    std::optional<Size> size;
  };
  const Case cases[] = {
      {{LogicalRect{0, 0, 600, 38}, LogicalRect{785, 0, 727, 37}}, Size{185, 38}},
      {{LogicalRect{0, 0, 600, 37.6}, LogicalRect{785.4, 0, 727, 30}}, Size{185, 38}},
      {{LogicalRect{0, 0, 600, 32}, LogicalRect{718, 0, 700, 32}}, std::nullopt},   // 118 wide
      {{LogicalRect{0, 0, 600, 38}, LogicalRect{1000, 0, 500, 38}}, std::nullopt},  // a gap of 400
      {{LogicalRect{0, 0, 600, 74}, LogicalRect{785, 0, 727, 74}}, std::nullopt},   // 74 high
      {{LogicalRect{0, 0, 0, 38}, LogicalRect{785, 0, 727, 38}}, std::nullopt},     // no housing
  };
  for (const auto& c : cases) EXPECT_EQ(camera_notch_from_areas(c.areas), c.size);
}

TEST_F(NotchTest, IdleSizeFollowsTheCameraNotchAndFallsBack) {
  EXPECT_EQ(notch_camera_size(app, *state), (Size{200, 34}));
  windows().top_bar = platform::TopBarAreas{{0, 0, 600, 38}, {785, 0, 727, 37}};
  EXPECT_EQ(notch_camera_size(app, *state), (Size{185, 38}));
  ASSERT_TRUE(collapse_notch(app));
  EXPECT_EQ(notch().size, (platform::PhysicalSize{185, 38}));
  windows().top_bar.reset();
  EXPECT_EQ(notch_camera_size(app, *state), (Size{185, 38}));  // the size seen last
}

TEST(TopCentre, PlacesOnTheMonitorAndClampsToItsLeftEdge) {
  const platform::MonitorInfo monitor{"m", {1920, 0}, {2880, 1800}, 2.0};
  EXPECT_EQ(top_centre(monitor, 200), (platform::PhysicalPosition{1920 + 1240, 0}));
  EXPECT_EQ(top_centre(monitor, 0), (platform::PhysicalPosition{1920 + 1439, 0}));  // width 0 counts as 1
  EXPECT_EQ(top_centre(monitor, 5000), (platform::PhysicalPosition{1920, 0}));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

nlohmann::json contract(const std::string& file, const std::string& name) {
  return nlohmann::json::parse(read_file(voro::testing::test_path(VORO_CONTRACTS_DIR) / file)).at("cases").at(name);
}

TEST_F(NotchTest, EventsMatchTheirContracts) {
  ASSERT_TRUE(expand_notch(app, true));
  state->drag_active = true;
  ASSERT_TRUE(hide_notch(app));
  const auto sent = emitter->sent();
  ASSERT_EQ(sent.size(), 3U);
  EXPECT_EQ(nlohmann::json::parse(sent[0].payload), contract("events/notch-tier.json", "medium").at("payload"));
  EXPECT_EQ(nlohmann::json::parse(sent[1].payload), contract("events/notch-panel.json", "open").at("payload"));
  EXPECT_EQ(nlohmann::json::parse(sent[2].payload), contract("events/notch-drag.json", "hidden_mid_drag").at("payload"));
}

}  // namespace
}  // namespace voro::notch
