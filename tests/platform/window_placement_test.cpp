// Where windows open: centred on the work area as before where they fit, and never under the band the notch holds
// at the top of the screen, frame included.

#include <gtest/gtest.h>

#include <vector>

#include "platform/desktop/window_placement.h"
#include "webapp/window_declarations.h"

namespace voro::platform::desktop {
namespace {

TEST(WindowPlacement, CentredOnTheWorkAreaUnlessTheNotchsBandWouldCoverTheTopThenShortenedToFit) {
  static_assert(webapp::kNotchBandHeight == 50, "the rows below count with the listening strip's 42 and 8 more");
  struct Row {
    const char* screen;
    Area geometry;
    Area work_area;
    Extent asked;
    Extent frame;  // what the window manager's frame adds
    Corner corner;
    Extent size;
  };
  const Extent meeting{440, 760};
  const Extent titled{2, 22};
  const std::vector<Row> rows = {
      {"full HD: centred, well below the band", {0, 0, 1920, 1080}, {}, meeting, {}, {740, 160}, meeting},
      {"full HD with a title bar: the frame is centred", {0, 0, 1920, 1080}, {}, meeting, titled, {739, 149}, meeting},
      {"a small window on 1366x768 stays centred", {0, 0, 1366, 768}, {}, {400, 300}, {}, {483, 234}, {400, 300}},
      {"1366x768: below the band, shortened to end on the screen", {0, 0, 1366, 768}, {}, meeting, {},
       {463, 50}, {440, 718}},
      {"full HD at a scale of 2 (960x540 points), framed: the frame ends on the screen's bottom",
       {0, 0, 960, 540}, {}, meeting, titled, {259, 50}, {440, 468}},
      {"wider than the screen: as wide as it", {0, 0, 960, 540}, {}, {2000, 300}, {}, {0, 120}, {960, 300}},
      {"a top panel lower than the band leaves the band's room", {0, 0, 1366, 768}, {0, 30, 1366, 738}, meeting, {},
       {463, 50}, {440, 718}},
      {"a top panel taller than the band: below the panel", {0, 0, 1366, 768}, {0, 64, 1366, 704}, meeting, {},
       {463, 64}, {440, 704}},
      {"a bottom panel: centred on the work area", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, meeting, {},
       {740, 140}, meeting},
      {"a second screen to the right", {1920, 0, 1366, 768}, {1920, 0, 1366, 768}, meeting, {},
       {2383, 50}, {440, 718}},
  };
  for (const auto& row : rows) {
    const Room room = window_room(row.geometry, row.work_area, false);
    const Extent size = fit_size(row.asked, row.frame, room);
    EXPECT_EQ(size, row.size) << row.screen;
    EXPECT_EQ(centred({size.width + row.frame.width, size.height + row.frame.height}, room), row.corner) << row.screen;
  }
}

TEST(WindowPlacement, TheNotchHoldsTheBandAndMayCoverAllOfTheWorkArea) {
  const Room room = window_room({0, 0, 960, 540}, {0, 0, 960, 540}, true);
  EXPECT_EQ(room.free, (Area{0, 0, 960, 540}));
  EXPECT_EQ(fit_size({720, 580}, {}, room), (Extent{720, 540}));
}

}  // namespace
}  // namespace voro::platform::desktop
