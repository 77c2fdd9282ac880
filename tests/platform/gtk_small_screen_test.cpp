// The real desktop shell on a screen of 960x540 logical pixels (a 1920x1080 screen at a scale of 2), with a window
// manager that frames and places the windows: every window fits the screen, whatever size it is declared with or
// asked for, so no edge of a page is out of reach, and every window but the notch keeps below the band the notch
// holds at the top of the screen, title bar included.

#include <gtest/gtest.h>

#include <string>

#include "platform/linux/gtk_desktop_shell.h"
#include "support/desktop_session.h"
#include "support/main_loop_wait.h"
#include "support/temp_dir.h"
#include "webapp/generated_context.h"
#include "webapp/window_declarations.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace voro::platform::linux_adapter {
namespace {

using testing::poll_until;
using testing::spin_until;

constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr int kBand = static_cast<int>(webapp::kNotchBandHeight);

// Whether a window manager has announced itself on the display, by the check window it names on the root window.
bool window_manager_runs() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const bool announced =
      XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False),
                         0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      count == 1;
  if (data != nullptr) XFree(data);
  XCloseDisplay(display);
  return announced;
}

// Mapped on the screen, by then in the window manager's frame. The toolkit calls a window mapped as soon as it
// asks for it, while the window manager is still framing and placing it.
bool on_screen(GtkWindow* window) {
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
  return shown != nullptr && (gdk_window_get_state(shown) & GDK_WINDOW_STATE_WITHDRAWN) == 0;
}

// The window with the window manager's frame, in logical pixels.
GdkRectangle frame_of(GtkWindow* window) {
  GdkRectangle frame{};
  if (GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_get_frame_extents(shown, &frame);
  return frame;
}

std::string text(const GdkRectangle& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
         std::to_string(r.y);
}

bool below_band_on_screen(const GdkRectangle& frame) {
  return frame.x >= 0 && frame.x + frame.width <= kWidth && frame.y >= kBand && frame.y + frame.height <= kHeight;
}

// The window's frame once it stands on screen below the band, or the last frame read when it never gets there.
// The toolkit's frame reads now and then come back wrong (the bare window at the origin) while the window stands
// still, so the frame counts once three reads in a row agree.
GdkRectangle frame_below_band(GtkWindow* window) {
  GdkRectangle frame{};
  int agreeing = 0;
  poll_until([&] {
    if (agreeing >= 3) return true;
    const GdkRectangle read = frame_of(window);
    const bool same = gdk_rectangle_equal(&read, &frame);
    agreeing = on_screen(window) && below_band_on_screen(read) && same ? agreeing + 1 : 0;
    frame = read;
    return agreeing >= 3;
  });
  return frame;
}

TEST(GtkShellSmallScreen, WindowsFitTheScreenBelowTheNotchsBand) {
  testing::DesktopSession session("960x540x24", true);
  ASSERT_TRUE(session.ready()) << "Xvfb, dbus-daemon or openbox did not start";
  ASSERT_TRUE(poll_until(window_manager_runs)) << "openbox did not take the screen";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  testing::TempDir storage;
  GtkDesktopShell shell(webapp::build_context(), [](IpcInvocation, IpcResolver) {},
                        GtkShellOptions{storage.path() / "data", storage.path() / "cache", nullptr});
  ASSERT_TRUE(shell.create_declared_windows());
  ASSERT_TRUE(shell.windows().create(*webapp::find_window_declaration("meeting")));

  // Declared taller than the room under the band: onboarding (560, frameless) and the meeting window (760, at least
  // 520, with a title bar). Both take all the height there is and stay centred across.
  for (const char* label : {"onboarding", "meeting"}) {
    GtkWindow* window = shell.gtk_window(label);
    ASSERT_TRUE(shell.windows().show(label)) << label;
    ASSERT_TRUE(spin_until([&] { return on_screen(window); })) << label;
    const GdkRectangle frame = frame_below_band(window);
    EXPECT_TRUE(below_band_on_screen(frame)) << label << " " << text(frame);
    EXPECT_EQ(frame.y, kBand) << label;
    EXPECT_EQ(frame.y + frame.height, kHeight) << label;
    EXPECT_LE(std::abs(frame.x + frame.width / 2 - kWidth / 2), 1) << label << " " << text(frame);
  }

  // Asked for later: the workspace's 720x580 on the notch, which holds the band and may take the screen's height,
  // and a resize of the meeting window past the screen.
  ASSERT_TRUE(shell.windows().show("notch"));
  ASSERT_TRUE(shell.windows().set_logical_size("notch", {720, 580}));
  ASSERT_TRUE(spin_until([&] { return shell.windows().inner_size("notch").value().width == 720; }));
  EXPECT_EQ(shell.windows().inner_size("notch").value(), (PhysicalSize{720, kHeight}));
  GtkWindow* meeting = shell.gtk_window("meeting");
  ASSERT_TRUE(shell.windows().set_size("meeting", {2000, 2000}));
  EXPECT_TRUE(poll_until([&] { return frame_of(meeting).width == kWidth; })) << text(frame_of(meeting));
  const GdkRectangle grown = frame_below_band(meeting);
  EXPECT_TRUE(below_band_on_screen(grown)) << text(grown);
}

}  // namespace
}  // namespace voro::platform::linux_adapter
