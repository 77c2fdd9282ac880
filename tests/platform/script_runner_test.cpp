#include <gtest/gtest.h>

#include "platform/fake/fake_script_runner.h"
#include "platform/linux/no_script_runner.h"

namespace voro::platform {
namespace {

using namespace std::chrono_literals;

// Callers fall back on any failure, so what matters is that Linux never runs a script and says why at once, and
// that the fake answers its script in order, then falls back the same way.
TEST(ScriptRunner, LinuxRunsNothingAndTheFakeAnswersInTurn) {
  linux_adapter::NoScriptRunner linux_runner;
  const auto unsupported = linux_runner.run("osascript", {"-e", "return 1"}, 2s);
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error().kind, ScriptFailure::Kind::NotStarted);
  EXPECT_EQ(unsupported.error().message, "unsupported");

  fake::FakeScriptRunner runner;
  runner.answer_output("Send\tAXButton\t10\t20\t30\t40\n");
  runner.answer(err(ScriptFailure{ScriptFailure::Kind::TimedOut, ""}));
  EXPECT_EQ(runner.run("osascript", {"-e", "a"}, 1500ms).value().standard_output, "Send\tAXButton\t10\t20\t30\t40\n");
  EXPECT_EQ(runner.run("osascript", {"-e", "b"}, 1500ms).error().kind, ScriptFailure::Kind::TimedOut);
  EXPECT_EQ(runner.run("osascript", {}, 1s).error().message, "unsupported");
  ASSERT_EQ(runner.calls().size(), 3U);
  EXPECT_EQ(runner.calls()[1].args, (std::vector<std::string>{"-e", "b"}));
  EXPECT_EQ(runner.calls()[0].limit, 1500ms);
}

}  // namespace
}  // namespace voro::platform
