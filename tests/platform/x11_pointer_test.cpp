#include "platform/linux/x11_pointer.h"

#include <atomic>
#include <chrono>
#include <string>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "support/desktop_session.h"

// After the test framework: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace voro::platform::linux_adapter {
namespace {

using namespace std::chrono_literals;

const X11Pointer::ScaleFactor kUnscaled = [] { return 1.0; };

// Moves the pointer as a mouse would, from a client of its own, or places it as a program does.
class Mouse {
 public:
  Mouse() : display_(XOpenDisplay(nullptr)) {}
  ~Mouse() { XCloseDisplay(display_); }
  Mouse(const Mouse&) = delete;
  Mouse& operator=(const Mouse&) = delete;
  void move_to(int x, int y) {
    XTestFakeMotionEvent(display_, 0, x, y, CurrentTime);
    XSync(display_, False);
  }
  // A warp: the server moves the pointer without any raw motion, as for a pointer placed by a script.
  void place_at(int x, int y) {
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    XSync(display_, False);
  }
  // A shown window of this client's that no window manager moves.
  void window_at(int x, int y, unsigned width, unsigned height) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window window = XCreateWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapWindow(display_, window);
    XSync(display_, False);
  }

 private:
  Display* display_;
};

TEST(X11Pointer, AWaitEndsWhenThePointerMovesOrIsWokenAndTimesOutAtRest) {
  testing::DesktopSession desktop;
  if (!desktop.ready()) GTEST_SKIP() << "no virtual X server";
  Mouse mouse;
  mouse.move_to(300, 200);
  X11Pointer pointer(kUnscaled);
  const auto rest = pointer.location();
  ASSERT_EQ(rest, (PointerLocation{300, 200}));

  EXPECT_FALSE(pointer.wait_for_motion(*rest, 200ms)) << "nothing moved";

  // The pointer goes away and comes back, so only the motion itself, not where it ends, can end the wait.
  auto moved = std::async(std::launch::async, [&] { return pointer.wait_for_motion(*rest, 60s); });
  for (int round = 0; round < 200 && moved.wait_for(100ms) != std::future_status::ready; ++round) {
    mouse.move_to(310, 200);
    mouse.move_to(300, 200);
  }
  ASSERT_EQ(moved.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(moved.get());

  // A move made before the wait began, from where the caller last read the pointer.
  mouse.move_to(500, 400);
  EXPECT_TRUE(pointer.wait_for_motion(*rest, 60s));

  auto woken = std::async(std::launch::async, [&] { return pointer.wait_for_motion({500, 400}, 60s); });
  std::this_thread::sleep_for(100ms);  // most likely waiting by now; a wake before the wait counts as well
  pointer.wake();
  ASSERT_EQ(woken.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(woken.get());
}

// Only the window the pointer rests in can tell of a warp: the pointer placed into another window, or out of one onto
// the bare screen, ends the wait.
TEST(X11Pointer, AWaitEndsWhenAProgramPlacesThePointerInAnotherWindow) {
  testing::DesktopSession desktop;
  if (!desktop.ready()) GTEST_SKIP() << "no virtual X server";
  Mouse mouse;
  mouse.window_at(0, 100, 1000, 600);
  mouse.window_at(540, 0, 200, 34);
  X11Pointer pointer(kUnscaled);
  struct Row {
    const char* what;
    int rest_x, rest_y, to_x, to_y;
  };
  for (const auto& row : {Row{"from the bare screen into a window", 1100, 750, 300, 300},
                          Row{"from a window into another", 300, 300, 640, 17},
                          Row{"out of a window onto the bare screen", 640, 17, 1100, 750}}) {
    mouse.place_at(row.rest_x, row.rest_y);
    const auto rest = pointer.location();
    ASSERT_EQ(rest, (PointerLocation{static_cast<double>(row.rest_x), static_cast<double>(row.rest_y)})) << row.what;
    // Placed there and back, so that only the warp itself, not where the pointer ends, can end the wait.
    auto moved = std::async(std::launch::async, [&] { return pointer.wait_for_motion(*rest, 30s); });
    for (int round = 0; round < 200 && moved.wait_for(100ms) != std::future_status::ready; ++round) {
      mouse.place_at(row.to_x, row.to_y);
      mouse.place_at(row.rest_x, row.rest_y);
    }
    ASSERT_EQ(moved.wait_for(30s), std::future_status::ready) << row.what;
    EXPECT_TRUE(moved.get()) << row.what;
  }
}

// The root window counts device pixels; the pointer answers logical points at whatever scale the desktop has now,
// and a pointer at rest stays at rest in those points.
TEST(X11Pointer, ReadsLogicalPointsAtTheDesktopsScale) {
  testing::DesktopSession desktop("2560x1440x24");
  if (!desktop.ready()) GTEST_SKIP() << "no virtual X server";
  Mouse mouse;
  std::atomic<double> scale{1};
  X11Pointer pointer([&scale] { return scale.load(); });
  struct Row {
    double scale;
    int root_x, root_y;
    PointerLocation expected;
  };
  for (const auto& row : {Row{1, 1400, 600, {1400, 600}}, Row{2, 1400, 600, {700, 300}},
                          Row{2, 2559, 1439, {1279.5, 719.5}}, Row{3, 1500, 900, {500, 300}},
                          Row{0, 1400, 600, {1400, 600}}}) {
    SCOPED_TRACE("scale " + std::to_string(row.scale));
    scale = row.scale;
    mouse.move_to(row.root_x, row.root_y);
    const auto rest = pointer.location();
    ASSERT_EQ(rest, row.expected);
    EXPECT_FALSE(pointer.wait_for_motion(*rest, 100ms)) << "nothing moved";
  }
}

}  // namespace
}  // namespace voro::platform::linux_adapter
