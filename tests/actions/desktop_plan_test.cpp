// A confirmed plan run on a real (virtual) X server: its key presses reach the window that has the focus, and the
// plan leaves one line in an audit log only the user can read.

#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "actions/executor.h"
#include "platform/fake/fake_desktop_actions.h"
#include "platform/linux/xtest_key_strokes.h"
#include "support/desktop_session.h"
#include "support/key_window.h"
#include "support/temp_dir.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace voro::actions {
namespace {

using namespace std::chrono_literals;

TEST(DesktopPlan, KeysReachTheFocusedWindowAndThePlanIsAuditedOnce) {
  testing::DesktopSession desktop;
  if (!desktop.ready()) GTEST_SKIP() << "no virtual X server";
  testing::TempDir data;
  const testing::ScopedEnv data_home{"XDG_DATA_HOME", data.path().string()};
  testing::KeyWindow window;
  ASSERT_TRUE(window.ready());

  platform::linux_adapter::XTestKeyStrokes keys;
  platform::fake::FakeApplications applications;
  platform::fake::FakeUiElements elements;
  platform::fake::FakeNotifier notifier;
  ActionPorts ports;
  ports.clock = &system_clock();
  ports.keys = &keys;
  ports.applications = &applications;
  ports.elements = &elements;
  ports.notifier = &notifier;
  auto executor = open_default_executor(std::move(ports));
  ASSERT_TRUE(executor);

  protocol::ActionPlan plan;
  plan.requires_confirm = true;
  plan.steps.push_back({"keyboard_shortcut", {{"keys", "hello"}}, ""});
  plan.steps.push_back({"keyboard_shortcut", {{"keys", "ctrl+a"}}, ""});
  const auto outcome = executor->execute_confirmed(plan, "Type a greeting", true);
  ASSERT_TRUE(outcome) << outcome.error().text();
  EXPECT_EQ(window.wait_for("hello^a"), "hello^a");

  const auto path = data.path() / "com.voro.app" / "audit.jsonl";
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(lines[0]).at("result"), "Pressed hello\nPressed ctrl+a");
}

TEST(DesktopKeys, AShortcutLiftsTheModifiersTheUserHoldsAndPutsThemBack) {
  testing::DesktopSession desktop;
  if (!desktop.ready()) GTEST_SKIP() << "no virtual X server";
  testing::KeyWindow window;
  ASSERT_TRUE(window.ready());
  // The user still holds Shift (or the dictation shortcut's Super) when the paste comes.
  Display* user = XOpenDisplay(nullptr);
  const KeyCode shift = XKeysymToKeycode(user, XK_Shift_L);
  XTestFakeKeyEvent(user, shift, True, CurrentTime);
  XSync(user, False);

  platform::linux_adapter::XTestKeyStrokes keys;
  ASSERT_TRUE(keys.press(U'v', {.control = true}));
  EXPECT_EQ(window.wait_for("^v"), "^v");  // not "^V"
  char held[32] = {};
  XQueryKeymap(user, held);
  EXPECT_NE(held[shift / 8] & (1 << (shift % 8)), 0);
  XTestFakeKeyEvent(user, shift, False, CurrentTime);
  XCloseDisplay(user);
}

}  // namespace
}  // namespace voro::actions
