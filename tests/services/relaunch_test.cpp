#include "services/relaunch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "base/subprocess.h"
#include "platform/fake/fake_process_control.h"

namespace voro::services {
namespace {

TEST(Relaunch, FindsTheBundleOnlyAtItsUsualPlace) {
  const std::pair<const char*, std::optional<std::filesystem::path>> cases[] = {
      {"/Applications/Voro.app/Contents/MacOS/Voro", std::filesystem::path("/Applications/Voro.app")},
      {"/work/build/voro", std::nullopt},
      {"/Applications/Voro.APP/Contents/MacOS/Voro", std::nullopt},
      {"/Applications/Voro.app/contents/MacOS/Voro", std::nullopt},
      {"/Applications/Voro.app/Contents/Resources/Voro", std::nullopt},
      {"/Contents/MacOS/Voro", std::nullopt},
  };
  for (const auto& [executable, bundle] : cases) EXPECT_EQ(bundle_path_of(executable), bundle) << executable;
}

TEST(Relaunch, HandsABundleToTheWaitingScriptAndExits) {
  platform::fake::FakeProcessControl process;
  process.executable = std::filesystem::path("/Applications/Voro.app/Contents/MacOS/Voro");
  relaunch(process);
  ASSERT_EQ(process.spawned.size(), 1u);
  EXPECT_EQ(process.spawned[0], (std::vector<std::string>{"/bin/sh", "-c", std::string(kRelaunchScript),
                                                          "voro-relaunch", "/Applications/Voro.app", "4242"}));
  EXPECT_EQ(process.exit_status, 0);
  EXPECT_EQ(process.restarts, 0);
}

TEST(Relaunch, RestartsDirectlyOtherwise) {
  platform::fake::FakeProcessControl outside;
  restart_app(outside);
  EXPECT_EQ(outside.restarts, 1);
  EXPECT_TRUE(outside.spawned.empty());

  platform::fake::FakeProcessControl no_shell;
  no_shell.executable = std::filesystem::path("/Applications/Voro.app/Contents/MacOS/Voro");
  no_shell.spawn_failure = "No such file or directory";
  relaunch(no_shell);
  EXPECT_EQ(no_shell.restarts, 1);
  EXPECT_EQ(no_shell.exit_status, std::nullopt);

  platform::fake::FakeProcessControl unknown;
  unknown.executable = err(std::string("no /proc"));
  relaunch(unknown);
  EXPECT_EQ(unknown.restarts, 1);
}

TEST(Relaunch, TheScriptGivesUpWaitingAfterAHundredPolls) {
  // A process that never ends: the script still reaches its last line. The open is replaced by an echo.
  std::string script(kRelaunchScript);
  script.replace(script.find("sleep 0.1"), 9, ":");
  script.replace(script.find("exec /usr/bin/open"), 18, "echo \"$n\"");
  const auto output = run_program({"/bin/sh", "-c", script, "voro-relaunch", "/Applications/Voro.app",
                                   std::to_string(::getpid())});
  ASSERT_TRUE(output);
  EXPECT_EQ(output->standard_output, "100 /Applications/Voro.app\n");
}

}  // namespace
}  // namespace voro::services
