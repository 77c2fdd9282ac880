// Opening a link through the desktop's handler for its scheme, with the handler played by desktop files in a
// folder of the test's own: a handler that starts and then fails must be heard, since a flow waiting for the
// browser would otherwise wait for a page that never opens.

#include "platform/linux/url_launcher.h"

#include <gio/gio.h>

#include <chrono>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace voro::platform::linux_adapter {
namespace {

constexpr std::string_view kUrl = "https://example.test/authorize?state=s1";
// What the user is told; the link, whose query may hold sign-in codes, and the system's reason go to the log only.
constexpr std::string_view kCouldNotOpen =
    "Voro could not open the link: the app your desktop opens such links with did not start. Check the default web "
    "browser (or mail app) in your system settings, then try again.";

// A desktop whose only handler of https links runs `exec`.
class HandlerDesktop {
 public:
  explicit HandlerDesktop(const std::string& exec) {
    std::filesystem::create_directories(dir_.path() / "data/applications");
    std::filesystem::create_directories(dir_.path() / "config");
    std::ofstream(dir_.path() / "data/applications/voro-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << exec
        << "\nMimeType=x-scheme-handler/https;\n";
    std::ofstream(dir_.path() / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=voro-test-browser.desktop\n";
  }

 private:
  testing::TempDir dir_;
  testing::ScopedEnv data_{"XDG_DATA_HOME", (dir_.path() / "data").string()};
  testing::ScopedEnv data_dirs_{"XDG_DATA_DIRS", (dir_.path() / "none").string()};
  testing::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
  testing::ScopedEnv config_dirs_{"XDG_CONFIG_DIRS", (dir_.path() / "none").string()};
};

// Runs the default main context until `done` holds or a generous deadline passes.
template <typename Done>
bool run_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  return done();
}

TEST(UrlLauncher, AHandlerThatEndsInFailureAfterItsLaunchIsHeard) {
  HandlerDesktop desktop("false %u");
  std::optional<std::string> failure;
  ASSERT_TRUE(launch_url_with_desktop(kUrl, [&](std::string text) { failure = std::move(text); }));
  ASSERT_TRUE(run_until([&] { return failure.has_value(); }));
  EXPECT_EQ(*failure, kCouldNotOpen);
}

TEST(UrlLauncher, AHandlerThatCannotBeStartedFailsTheLaunch) {
  HandlerDesktop desktop("/nonexistent/voro-test-browser %u");
  bool heard = false;
  const auto launched = launch_url_with_desktop(kUrl, [&](std::string) { heard = true; });
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error(), kCouldNotOpen);
  EXPECT_FALSE(heard);
}

}  // namespace
}  // namespace voro::platform::linux_adapter
