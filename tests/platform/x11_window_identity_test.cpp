#include "platform/linux/x11_window_identity.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// After the test framework: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "support/desktop_session.h"

extern char** environ;

namespace voro::platform::linux_adapter {
namespace {

// A plain client of the test's own, playing the other programs on the desktop.
class DesktopClient {
 public:
  DesktopClient() : display_(XOpenDisplay(nullptr)) {}
  ~DesktopClient() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Display* display() const { return display_; }

  Window window(Window parent = None) {
    const Window w = XCreateSimpleWindow(display_, parent == None ? DefaultRootWindow(display_) : parent, 0, 0, 200,
                                         100, 0, 0, 0);
    XMapWindow(display_, w);
    XSync(display_, False);
    return w;
  }
  void set(Window w, const char* property, Atom type, int format, const void* data, int items) {
    XChangeProperty(display_, w, XInternAtom(display_, property, False), type, format, PropModeReplace,
                    static_cast<const unsigned char*>(data), items);
    XSync(display_, False);
  }
  void set_text(Window w, const char* property, const char* type, std::string_view text) {
    set(w, property, XInternAtom(display_, type, False), 8, text.data(), static_cast<int>(text.size()));
  }
  void set_pid(Window w, long pid) { set(w, "_NET_WM_PID", XA_CARDINAL, 32, &pid, 1); }

 private:
  Display* display_;
};

class X11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop.ready()) GTEST_SKIP() << "no virtual X server";
  }
  testing::DesktopSession desktop;
};

int foreign_errors = 0;
int count_foreign_error(Display*, XErrorEvent*) {
  ++foreign_errors;
  return 0;
}

TEST_F(X11Test, ErrorsOnOurConnectionsFailTheCallAndOthersReachThePreviousHandler) {
  // Stands in for the toolkit's handler, which was installed before ours.
  XSetErrorHandler(count_foreign_error);
  auto ours = X11Connection::open();
  ASSERT_TRUE(ours) << ours.error();
  XWindowAttributes attributes;
  XGetWindowAttributes(ours->display(), 0x7fffff, &attributes);
  const auto failed = ours->take_error();
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->find("BadWindow"), std::string::npos) << *failed;
  EXPECT_EQ(ours->take_error(), std::nullopt) << "an error is answered once";
  EXPECT_EQ(foreign_errors, 0);

  DesktopClient other;
  XGetWindowAttributes(other.display(), 0x7fffff, &attributes);
  XSync(other.display(), False);
  EXPECT_EQ(foreign_errors, 1);

  {
    const testing::ScopedEnv no_display("DISPLAY", std::nullopt);
    const auto none = X11Connection::open();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "cannot open display");
  }
}

TEST_F(X11Test, IdentityNamesEveryWindowByOneRule) {
  // A real process of a known binary to point _NET_WM_PID at.
  pid_t sleeper = 0;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "60";
  char* argv[] = {sleep_path, seconds, nullptr};
  ASSERT_EQ(posix_spawn(&sleeper, sleep_path, nullptr, nullptr, argv, environ), 0);

  DesktopClient client;
  struct Case {
    const char* name;
    std::optional<long> pid;
    std::string_view wm_class;  // "instance\0class"
    std::optional<std::string_view> net_wm_name;
    std::optional<std::string_view> wm_name;
    std::string bundle_id, app_name, title;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"the binary of the window's process", sleeper, "sleep\0Sleeper"sv, "Timer"sv, std::nullopt, "sleep", "Sleeper",
       "Timer"},
      {"no process: the class", std::nullopt, "Navigator\0Firefox"sv, std::nullopt, "Caf\xe9"sv,
       "org.mozilla.firefox", "Firefox", "Café"},
      {"our own windows", getpid(), "voro\0Voro-Dev"sv, "Notch"sv, std::nullopt, "com.voro.app", "Voro", "Notch"},
      {"invalid UTF-8 is replaced", std::nullopt, "term\0Term"sv, "a\xff"
                                                                 "b"sv,
       "ignored"sv, "term", "Term", "a\xEF\xBF\xBD"
                                    "b"},
      {"an empty class: the instance", std::nullopt, "term\0"sv, std::nullopt, std::nullopt, "term", "term", ""},
      {"an empty WM_CLASS: the name of its process", sleeper, "\0"sv, "Timer"sv, std::nullopt, "sleep", "sleep",
       "Timer"},
      {"no WM_CLASS: the name of its process", sleeper, ""sv, std::nullopt, std::nullopt, "sleep", "sleep", ""},
      {"nothing set", std::nullopt, ""sv, std::nullopt, std::nullopt, "", "", ""},
  };
  X11Connection x = std::move(X11Connection::open().value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Window w = client.window();
    if (c.pid) client.set_pid(w, *c.pid);
    if (!c.wm_class.empty()) client.set_text(w, "WM_CLASS", "STRING", c.wm_class);
    if (c.net_wm_name) client.set_text(w, "_NET_WM_NAME", "UTF8_STRING", *c.net_wm_name);
    if (c.wm_name) client.set_text(w, "WM_NAME", "STRING", *c.wm_name);
    const auto identity = window_identity(x, w);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->bundle_id, c.bundle_id);
    EXPECT_EQ(identity->app_name, c.app_name);
    EXPECT_EQ(identity->title, c.title);
  }

  // A pid of the wrong type counts as none; a window that closed is none, not a failure.
  const Window mistyped = client.window();
  client.set_text(mistyped, "_NET_WM_PID", "STRING", "1234");
  client.set_text(mistyped, "WM_CLASS", "STRING", "x\0Slack"sv);
  EXPECT_EQ(window_identity(x, mistyped)->pid, std::nullopt);
  EXPECT_EQ(window_identity(x, mistyped)->bundle_id, "slack");
  XDestroyWindow(client.display(), mistyped);
  XSync(client.display(), False);
  EXPECT_EQ(window_identity(x, mistyped), std::nullopt);

  kill(sleeper, SIGTERM);
  waitpid(sleeper, nullptr, 0);
}

TEST_F(X11Test, TheFrontmostWindowIsTheActiveOneElseTheFocusedTopLevel) {
  DesktopClient client;
  X11Connection x = std::move(X11Connection::open().value());
  // Xvfb starts with the focus following the pointer.
  EXPECT_EQ(frontmost_top_level(x), std::nullopt);

  const Window top = client.window();
  const Window inner = client.window(top);
  XSetInputFocus(client.display(), inner, RevertToParent, CurrentTime);
  XSync(client.display(), False);
  EXPECT_EQ(frontmost_top_level(x), top);

  const Window active = client.window();
  const long id = static_cast<long>(active);
  client.set(DefaultRootWindow(client.display()), "_NET_ACTIVE_WINDOW", XA_WINDOW, 32, &id, 1);
  EXPECT_EQ(frontmost_top_level(x), active);
}

}  // namespace
}  // namespace voro::platform::linux_adapter
