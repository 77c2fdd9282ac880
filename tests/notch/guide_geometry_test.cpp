// Where the guide's targets land: display rectangles, the mapping onto the frontmost window's display, the anchor
// under the notch, and the snap onto the best matching control.
#include <gmock/gmock.h>

#include "notch/guide.h"
#include "notch/guide_display.h"
#include "notch/guide_snap.h"
#include "platform/fake/fake_desktop_shell.h"
#include "platform/fake/fake_displays.h"
#include "platform/fake/fake_script_runner.h"
#include "webapp/window_declarations.h"

namespace voro::notch {
namespace {

using platform::DisplayGeometry;
using platform::PhysicalPosition;

constexpr std::uint64_t kTooWide = std::uint64_t{1} << 31;

// A retina main display: 1440 x 900 points, 2880 x 1800 pixels.
const DisplayGeometry kRetina{2880, 1800, {0, 0, 1440, 900}};
const DisplayGeometry kPlain{1920, 1080, {0, 0, 1920, 1080}};

TEST(GuideDisplay, RectanglesInPhysicalPixelsFromTheTopLeft) {
  struct Row {
    const char* name;
    DisplayGeometry display;
    std::optional<CaptureBounds> expected;
  };
  const Row rows[] = {
      {"retina main", kRetina, CaptureBounds{0, 0, 2880, 1800}},
      {"right of the main", {1920, 1080, {1440, 0, 1920, 1080}}, CaptureBounds{1440, 0, 1920, 1080}},
      // Above the main display: the origin is negative, in the space the windows are placed in.
      {"above the main", {1920, 1080, {0, -1080, 1920, 1080}}, CaptureBounds{0, -1080, 1920, 1080}},
      {"below a retina main", {3840, 2160, {0, 900, 1920, 1080}}, CaptureBounds{0, 1800, 3840, 2160}},
      {"no pixels counts as one", {0, 0, {0, 0, 1440, 900}}, CaptureBounds{0, 0, 1, 1}},
      {"pixel width of 2^31", {kTooWide, 1800, {0, 0, 1440, 900}}, std::nullopt},
      {"pixel height of 2^31", {2880, kTooWide, {0, 0, 1440, 900}}, std::nullopt},
      {"zero-wide points", {2880, 1800, {0, 0, 0, 900}}, std::nullopt},
      {"negative points high", {2880, 1800, {0, 0, 1440, -1}}, std::nullopt},
      {"origin beyond the pixel range", {2880, 1800, {1e12, 0, 1440, 900}}, std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(display_rectangle(row.display), row.expected) << row.name;
}

TEST(GuideDisplay, MainBoundsAreAbsentWithoutAMainDisplay) {
  platform::fake::FakeDisplays none;
  EXPECT_EQ(main_display_bounds(none), std::nullopt);
  platform::fake::FakeDisplays retina({kRetina});
  EXPECT_EQ(main_display_bounds(retina), (CaptureBounds{0, 0, 2880, 1800}));
}

TEST(GuideDisplay, MappingFollowsTheFrontWindowOntoAnotherDisplay) {
  const DisplayGeometry above{1920, 1080, {0, -1080, 1920, 1080}};
  const CaptureBounds main{0, 0, 1920, 1080};
  struct Row {
    const char* name;
    Result<platform::ScriptOutput, platform::ScriptFailure> answer;
    CaptureBounds expected;
  };
  const auto output = [](std::string text, int status = 0) {
    return Result<platform::ScriptOutput, platform::ScriptFailure>(platform::ScriptOutput{status, std::move(text), {}});
  };
  const Row rows[] = {
      {"window on the display above", output("100,-700,400,300\n"), {0, -1080, 1920, 1080}},
      {"more fields are ignored", output("100,-700,400,300,junk"), {0, -1080, 1920, 1080}},
      {"window on the main display", output("100,100,400,300"), main},
      {"centre on no display", output("5000,5000,10,10"), main},
      {"fields are not trimmed", output("100, -700,400,300"), main},
      {"three fields", output("100,-700,400"), main},
      {"not numbers", output("a,b,c,d"), main},
      {"empty output", output(""), main},
      {"script failed", output("100,-700,400,300", 1), main},
      {"not started", err(platform::ScriptFailure{platform::ScriptFailure::Kind::NotStarted, "unsupported"}), main},
  };
  for (const auto& row : rows) {
    platform::fake::FakeDisplays displays({kPlain, above});
    platform::fake::FakeScriptRunner scripts;
    scripts.answer(row.answer);
    EXPECT_EQ(guide_mapping_bounds(displays, scripts), row.expected) << row.name;
  }
  platform::fake::FakeDisplays unlisted({kPlain, above});
  unlisted.lose_list();
  platform::fake::FakeScriptRunner scripts;
  scripts.answer(output("100,-700,400,300"));
  EXPECT_EQ(guide_mapping_bounds(unlisted, scripts), main) << "display list unreadable";
  platform::fake::FakeDisplays no_main;
  EXPECT_EQ(guide_mapping_bounds(no_main, scripts), std::nullopt);
}

TEST(GuideDisplay, DecimalNumbersAsScriptsPrintThem) {
  EXPECT_EQ(parse_decimal("12"), 12.0);
  EXPECT_EQ(parse_decimal("-3.5"), -3.5);
  EXPECT_EQ(parse_decimal("+1e3"), 1000.0);
  for (const char* junk : {"", " 1", "1 ", "1,5", "+-1", "--1", "nan", "inf", "0x10", "1e999", "1.2.3"}) {
    EXPECT_EQ(parse_decimal(junk), std::nullopt) << junk;
  }
}

// The guide and notch windows on a fake desktop.
class GuidePlacementTest : public ::testing::Test {
 public:
  GuidePlacementTest() {
    app.desktop = desktop;
    for (const auto& declaration : webapp::window_declarations()) {
      if (declaration.label == "notch") (void)windows().create(declaration);
    }
    (void)windows().create(kGuideDeclaration);
  }
  platform::fake::FakeDesktopWindows& windows() { return desktop->fake_windows; }

  static constexpr webapp::WindowDeclaration kGuideDeclaration{
      .label = "buddy", .route = "/buddy", .title = "Guide", .inner_size = {64, 64}};
  std::shared_ptr<platform::fake::FakeDesktopShell> desktop = std::make_shared<platform::fake::FakeDesktopShell>();
  ipc::App app;
};

TEST_F(GuidePlacementTest, NormalizedTargetsBecomeTheGuidesTopLeft) {
  windows().scale = 2.0;  // H = 64
  const CaptureBounds retina{0, 0, 2880, 1800};
  struct Row {
    float x;
    float y;
    PhysicalPosition expected;
  };
  const Row rows[] = {
      {0.5f, 0.5f, {1376, 836}},
      {-0.3f, 1.7f, {-64, 1736}},
      {1.7f, -0.3f, {2816, -64}},
      {1e30f, -1e30f, {2816, -64}},
      {0.0f, 0.0f, {-64, -64}},
  };
  for (const auto& row : rows) {
    const auto placed = normalized_to_physical(app, retina, row.x, row.y);
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(placed.value(), row.expected) << row.x << "," << row.y;
  }
  // A display above the main one: its top is above the desktop's zero.
  const auto upper = normalized_to_physical(app, CaptureBounds{0, -1080, 1920, 1080}, 0.5f, 0.5f);
  EXPECT_EQ(upper.value(), (PhysicalPosition{896, -604}));
}

TEST_F(GuidePlacementTest, WithoutBoundsTheNotchMonitorIsMapped) {
  windows().monitor = platform::MonitorInfo{"side", {1920, 0}, {1000, 800}, 1.0};
  EXPECT_EQ(normalized_to_physical(app, std::nullopt, 0.5f, 0.5f).value(), (PhysicalPosition{2388, 368}));
  windows().monitor.reset();
  EXPECT_EQ(normalized_to_physical(app, std::nullopt, 0.0f, 0.0f).value(), (PhysicalPosition{-32, -32}))
      << "the primary monitor when the notch's is unknown";
  windows().primary.reset();
  EXPECT_EQ(normalized_to_physical(app, std::nullopt, 0.0f, 0.0f).error(), "no monitor for guide target");
}

TEST_F(GuidePlacementTest, HalfSizeFollowsTheGuideWindowsScale) {
  EXPECT_EQ(guide_half_physical(app), 32);
  windows().scale = 2.0;
  EXPECT_EQ(guide_half_physical(app), 64);
  windows().scale = 1.5;
  EXPECT_EQ(guide_half_physical(app), 48);
  windows().scale = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(guide_half_physical(app), 32) << "unreadable scale";
  ipc::App bare;
  EXPECT_EQ(guide_half_physical(bare), 32) << "no guide window";
}

TEST_F(GuidePlacementTest, AnchorCentresTheGuideOnTheNotchsBottomEdge) {
  windows().scale = 2.0;
  ASSERT_TRUE(windows().set_position("notch", {1340, 0}));
  ASSERT_TRUE(windows().set_size("notch", {200, 68}));
  EXPECT_EQ(notch_anchor(app).value(), (PhysicalPosition{1376, 4}));
  ASSERT_TRUE(windows().set_position("notch", {10, 0}));
  ASSERT_TRUE(windows().set_size("notch", {40, 20}));
  EXPECT_EQ(notch_anchor(app).value(), (PhysicalPosition{0, 0})) << "near the top-left corner";
  windows().failures["outer_position"] = "the window is gone";
  EXPECT_EQ(notch_anchor(app).error(), "the window is gone");
  ipc::App bare;
  EXPECT_EQ(notch_anchor(bare).error(), "notch window missing");
}

// The snap, on a 1920 x 1080 main display at scale 1 with the guess at its centre (960, 540).
class GuideSnapTest : public ::testing::Test {
 public:
  protocol::GuideTarget snap(std::string elements, std::optional<std::string> label, float x = 0.5f,
                             float y = 0.5f) {
    platform::fake::FakeScriptRunner scripts;
    scripts.answer_output(std::move(elements));
    return snap_guide_target(displays, scripts, bounds, protocol::GuideTarget{x, y, std::move(label)});
  }

  platform::fake::FakeDisplays displays{{kPlain}};
  CaptureBounds bounds{0, 0, 1920, 1080};
};

TEST_F(GuideSnapTest, ScoresDistanceAndLabelAlike) {
  const SnapPoint guess{960, 540};
  struct Row {
    const char* name;
    SnapCandidate candidate;
    std::string label;
    std::optional<double> expected;
  };
  const Row rows[] = {
      {"title contains the label", {"Send message", "button", 970, 540}, "Send", 0.55 * (1 - 10.0 / 120) + 0.45},
      {"no match at the guess", {"Cancel", "button", 960, 540}, "Send", 0.55},
      {"empty label at the guess", {"Cancel", "button", 960, 540}, "", 0.64},
      {"empty label 70 px away", {"Cancel", "button", 1030, 540}, "", 0.55 * (50.0 / 120) + 0.09},
      {"121 px away", {"Send", "button", 1081, 540}, "Send", std::nullopt},
      {"role names the label", {"Go", "text field", 960, 540}, "Field", 0.55 + 0.45 * 0.7},
      {"one word of three", {"Settings window", "button", 960, 540}, "Open settings panel", 0.55 + 0.45 / 3},
      {"label contains the title", {"Settings", "button", 960, 540}, "Open settings panel", 1.0},
      {"no title matches any label", {"", "link", 960, 540}, "Open", 1.0},
      {"short words do not count", {"to do", "button", 960, 540}, "go to it", 0.55},
  };
  for (const auto& row : rows) {
    const auto score = snap_score(row.candidate, row.label, guess);
    ASSERT_EQ(score.has_value(), row.expected.has_value()) << row.name;
    if (score) {
      EXPECT_NEAR(*score, *row.expected, 1e-9) << row.name;
    }
  }
  // A label that matches nothing reaches the threshold only within about 43.6 px.
  EXPECT_GE(*snap_score({"Cancel", "button", 1003, 540}, "Send", guess), kSnapThreshold);
  EXPECT_LT(*snap_score({"Cancel", "button", 1004, 540}, "Send", guess), kSnapThreshold);
}

TEST_F(GuideSnapTest, MovesTheTargetOntoTheBestControl) {
  const auto snapped = snap("960\t540\tCancel\tbutton\n970\t540\tSend message\tbutton\n", "Send");
  EXPECT_FLOAT_EQ(snapped.x, 970.0f / 1920);
  EXPECT_FLOAT_EQ(snapped.y, 0.5f);
  EXPECT_EQ(snapped.label, "Send");
  // Ties keep the first listed; a rejected or distant control leaves the target as it was.
  EXPECT_FLOAT_EQ(snap("950\t540\tA\tbutton\n970\t540\tB\tbutton\n", "").x, 950.0f / 1920);
  EXPECT_FLOAT_EQ(snap("1030\t540\tCancel\tbutton\n", "").x, 0.5f);
  EXPECT_FLOAT_EQ(snap("1081\t540\tSend\tbutton\n", "Send").x, 0.5f);
}

TEST_F(GuideSnapTest, ClampsBothTheGuessAndTheResult) {
  bounds = {100, 0, 1000, 1000};
  // (-0.3, 1.7) guesses (100, 1000); the control just outside the area gives 0, never a negative fraction.
  const auto low = snap("60\t990\tSend\tbutton\n", "Send", -0.3f, 1.7f);
  EXPECT_FLOAT_EQ(low.x, 0.0f);
  EXPECT_FLOAT_EQ(low.y, 0.99f);
  EXPECT_FLOAT_EQ(snap("1150\t990\tSend\tbutton\n", "Send", 1.0f, 1.0f).x, 1.0f);
}

TEST_F(GuideSnapTest, JunkLinesAreSkippedNeverFatal) {
  const auto candidates = parse_snap_candidates(
      "junk\n"
      "1\t2\n"                         // neither title nor role
      "x\t2\tTitle\tbutton\n"          // unparsable centre
      "\t\tTitle\tbutton\n"            // empty numbers
      "1e999\t2\tTitle\tbutton\n"      // not finite
      " 10.4 \t 20.6 \t Save \t button \t extra\r\n"
      "30\t40\t\xff\xfe\tlink\n"       // invalid UTF-8 becomes replacement characters
      "50\t60\t\tmenu item",           // last line without a line feed
      2.0);
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_EQ(candidates[0].title, "Save");
  EXPECT_EQ(candidates[0].role, "button");
  EXPECT_EQ(candidates[0].x, 21);
  EXPECT_EQ(candidates[0].y, 41);
  EXPECT_EQ(candidates[1].title, "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(candidates[2].role, "menu item");
  EXPECT_EQ(candidates[2].x, 100);
}

TEST_F(GuideSnapTest, FailedScriptsAndMissingDisplaysKeepTheTarget) {
  platform::fake::FakeScriptRunner scripts;
  scripts.answer(platform::ScriptOutput{1, "960\t540\tSend\tbutton\n", {}});
  EXPECT_FLOAT_EQ(snap_guide_target(displays, scripts, bounds, {0.4f, 0.5f, "Send"}).x, 0.4f);
  // On this desktop the runner starts nothing.
  EXPECT_FLOAT_EQ(snap_guide_target(displays, scripts, bounds, {0.4f, 0.5f, "Send"}).x, 0.4f);
  platform::fake::FakeDisplays none;
  scripts.answer_output("960\t540\tSend\tbutton\n");
  EXPECT_FLOAT_EQ(snap_guide_target(none, scripts, bounds, {0.4f, 0.5f, "Send"}).x, 0.4f);
  ASSERT_EQ(scripts.calls().size(), 3u);
  EXPECT_EQ(scripts.calls()[0].program, "osascript");
  EXPECT_EQ(scripts.calls()[0].args.front(), "-e");
}

}  // namespace
}  // namespace voro::notch
