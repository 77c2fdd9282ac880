#include "platform/linux/x11_workspace.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/app_identity.h"
#include "support/desktop_session.h"
#include "support/temp_dir.h"

// After the test framework: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace voro::platform::linux_adapter {
namespace {

// Another program's top-level window, named by its WM_CLASS class.
class ProgramWindow {
 public:
  explicit ProgramWindow(const char* klass) : display_(XOpenDisplay(nullptr)) {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
    std::string instance = klass;
    std::string name = klass;
    XClassHint hint{instance.data(), name.data()};
    XSetClassHint(display_, window_, &hint);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~ProgramWindow() { XCloseDisplay(display_); }

  void focus() {
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  void set_icon(const std::vector<long>& pixels) {
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(pixels.data()),
                    static_cast<int>(pixels.size()));
    XSync(display_, False);
  }

 private:
  Display* display_;
  Window window_ = None;
};

std::vector<long> square(long side, unsigned long argb) {
  std::vector<long> image{side, side};
  image.insert(image.end(), static_cast<std::size_t>(side * side), static_cast<long>(argb));
  return image;
}

TEST(X11Workspace, FrontmostApplicationActivationAndIcon) {
  testing::DesktopSession desktop;
  if (!desktop.ready()) GTEST_SKIP() << "no virtual X server";
  ProgramWindow slack("Slack");
  ProgramWindow mail("Geary");
  ProgramWindow terminal("Cool-term");
  const std::string slack_id = app_identity("", "Slack");
  const std::string mail_id = app_identity("", "Geary");
  // The terminal's desktop entry files it as one; Slack has none.
  const testing::TempDir data;
  std::filesystem::create_directories(data.path() / "applications");
  std::ofstream(data.path() / "applications" / "cool-term.desktop")
      << "[Desktop Entry]\nType=Application\nName=Cool Term\nCategories=System;TerminalEmulator;\n";
  X11Workspace workspace({data.path()});

  terminal.focus();
  auto front = workspace.frontmost_application();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->categories, (std::vector<std::string>{"System", "TerminalEmulator"}));
  slack.focus();
  front = workspace.frontmost_application();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->bundle_id, slack_id);
  EXPECT_EQ(front->name, "Slack");
  EXPECT_TRUE(front->categories.empty());

  EXPECT_TRUE(workspace.activate(mail_id));
  front = workspace.frontmost_application();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->bundle_id, mail_id);
  EXPECT_FALSE(workspace.activate("org.not.running"));

  auto icons = square(16, 0xff0000ff);
  const auto large = square(64, 0x80ff0000);
  icons.insert(icons.end(), large.begin(), large.end());
  slack.set_icon(icons);
  const AppIcon icon = workspace.icon({0, slack_id, "Slack"});
  ASSERT_EQ(icon.kind, AppIcon::Kind::Png);
  ASSERT_GT(icon.png.size(), 24U);
  EXPECT_EQ(icon.png.substr(1, 3), "PNG");
  EXPECT_EQ(icon.png.substr(16, 8), std::string("\0\0\0\x20\0\0\0\x20", 8));  // IHDR: 32 x 32
  EXPECT_EQ(workspace.icon({0, mail_id, "Geary"}).kind, AppIcon::Kind::NotRendered);
  EXPECT_EQ(workspace.icon({0, "org.not.running", "None"}).kind, AppIcon::Kind::NotFound);
}

TEST(X11WorkspaceIcon, MalformedIconDataYieldsNoImage) {
  EXPECT_EQ(icon_png({}), std::nullopt);
  EXPECT_EQ(icon_png({4, 4, 1, 2}), std::nullopt);          // fewer pixels than the size says
  EXPECT_EQ(icon_png({100000, 100000}), std::nullopt);       // absurd sizes
  EXPECT_TRUE(icon_png(square(1, 0xffffffff)));              // tiny, scaled up
}

}  // namespace
}  // namespace voro::platform::linux_adapter
