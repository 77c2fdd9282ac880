#include "platform/linux/x11_pointer.h"

#include <chrono>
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

// Moves the pointer as a mouse would, from a client of its own.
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

 private:
  Display* display_;
};

TEST(X11Pointer, AWaitEndsWhenThePointerMovesOrIsWokenAndTimesOutAtRest) {
  testing::DesktopSession desktop;
  if (!desktop.ready()) GTEST_SKIP() << "no virtual X server";
  Mouse mouse;
  mouse.move_to(300, 200);
  X11Pointer pointer;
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

}  // namespace
}  // namespace voro::platform::linux_adapter
