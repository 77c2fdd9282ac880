// The real desktop shell on a screen of 960x540 logical pixels (a 1920x1080 screen at a scale of 2): every window
// fits it, whatever size it is declared with or asked for, so no edge of a page is out of reach.

#include <gtest/gtest.h>

#include "platform/linux/gtk_desktop_shell.h"
#include "support/desktop_session.h"
#include "support/main_loop_wait.h"
#include "support/temp_dir.h"
#include "webapp/generated_context.h"
#include "webapp/window_declarations.h"

namespace voro::platform::linux_adapter {
namespace {

using testing::spin_until;

constexpr PhysicalSize kScreen{960, 540};

bool fits(const PhysicalSize& size) { return size.width <= kScreen.width && size.height <= kScreen.height; }

TEST(GtkShellSmallScreen, WindowsFitTheWorkArea) {
  testing::DesktopSession session("960x540x24");
  ASSERT_TRUE(session.ready()) << "Xvfb or dbus-daemon did not start";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  testing::TempDir storage;
  GtkDesktopShell shell(webapp::build_context(), [](IpcInvocation, IpcResolver) {},
                        GtkShellOptions{storage.path() / "data", storage.path() / "cache", true, nullptr});
  ASSERT_TRUE(shell.create_declared_windows());
  ASSERT_TRUE(shell.windows().create(*webapp::find_window_declaration("meeting")));

  // Declared taller than the screen: onboarding (560) and the meeting window (760).
  for (const char* label : {"onboarding", "meeting"}) {
    ASSERT_TRUE(shell.windows().show(label)) << label;
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(shell.gtk_window(label))); })) << label;
    const auto size = shell.windows().inner_size(label).value();
    EXPECT_TRUE(fits(size)) << label << " " << size.width << "x" << size.height;
    EXPECT_EQ(size.height, kScreen.height) << label << " keeps all the height there is";
  }

  // Asked for later: the workspace's 720x580 and a resize past the screen.
  ASSERT_TRUE(shell.windows().show("notch"));
  ASSERT_TRUE(shell.windows().set_logical_size("notch", {720, 580}));
  ASSERT_TRUE(spin_until([&] { return shell.windows().inner_size("notch").value().width == 720; }));
  EXPECT_EQ(shell.windows().inner_size("notch").value(), (PhysicalSize{720, 540}));
  ASSERT_TRUE(shell.windows().set_size("meeting", {2000, 2000}));
  ASSERT_TRUE(spin_until([&] { return shell.windows().inner_size("meeting").value().width == kScreen.width; }));
  EXPECT_EQ(shell.windows().inner_size("meeting").value(), kScreen);
}

}  // namespace
}  // namespace voro::platform::linux_adapter
