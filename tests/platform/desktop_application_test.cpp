// The single-instance check on a private session bus.

#include "platform/linux/desktop_application.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "support/desktop_session.h"
#include "support/temp_dir.h"

namespace voro::platform::linux_adapter {
namespace {

bool desktop_available() { return ::access("/usr/bin/Xvfb", X_OK) == 0 && ::access("/usr/bin/dbus-daemon", X_OK) == 0; }

// The links among the arguments are the `voro:` ones, whatever the scheme's case; one that is not UTF-8 text is
// left out (the session bus carries text only), the others still go.
TEST(DesktopApplication, DeepLinksAreTheVoroLinksThatAreText) {
  std::string args[] = {"--verbose", "VORO://call/1", "https://example.com/", "voro://bad\xff\xfe", "voro:open?x=é"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  EXPECT_EQ(deep_links_in(argv), (std::vector<std::string>{"VORO://call/1", "voro:open?x=é"}));
}

// A running instance whose name is no longer on the bus (the bus restarted and took it along) still holds the data
// folder: a later start that finds the name free must not run as a second instance on it. Told apart by the name
// here, as the bus would no longer know the first.
TEST(DesktopApplication, ALaterStartThatCannotReachTheRunningInstanceDoesNotRun) {
  if (!desktop_available()) GTEST_SKIP() << "no X server or session bus installed";
  testing::DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  testing::TempDir data;
  const auto lock = data.path() / "com.voro.app" / "instance.lock";

  DesktopApplication first("so.voro.test.first", lock);
  EXPECT_EQ(first.start({}), DesktopApplication::Start::Primary);
  DesktopApplication unreachable("so.voro.test.second", lock);
  EXPECT_EQ(unreachable.start({}), DesktopApplication::Start::AlreadyRunning);

  testing::TempDir other_data;
  DesktopApplication elsewhere("so.voro.test.third", other_data.path() / "instance.lock");
  EXPECT_EQ(elsewhere.start({}), DesktopApplication::Start::Primary);
}

// A quit asked for while the program is still starting (before its loop runs) ends it as a quit does, whether the
// loop is first run after the signal came or the start-up already went through the main context's events: the
// signal kills no process here (it would end this test) and run() returns at once.
TEST(DesktopApplication, AQuitAskedForBeforeTheLoopRunsEndsItAtOnce) {
  if (!desktop_available()) GTEST_SKIP() << "no X server or session bus installed";
  testing::DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  for (const bool start_up_iterates : {false, true}) {
    for (const int signal : {SIGTERM, SIGINT}) {
      testing::TempDir data;
      DesktopApplication application("so.voro.test.quit", data.path() / "instance.lock");
      ASSERT_EQ(application.start({}), DesktopApplication::Start::Primary);
      ASSERT_EQ(::raise(signal), 0);
      if (start_up_iterates) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
      }
      application.run([](const RunEvent&) {}, {});
      SUCCEED() << "signal " << signal << (start_up_iterates ? " after the start-up's events" : "");
    }
  }
}

}  // namespace
}  // namespace voro::platform::linux_adapter
