#include "base/subprocess.h"

#include <gtest/gtest.h>

namespace voro {
namespace {

TEST(RunProgramTest, CollectsBothStreamsAndTheExitStatus) {
  // A megabyte on standard error before anything on standard output: read one after the other, it would stall.
  const auto output = run_program(
      {"/bin/sh", "-c", "head -c 1048576 /dev/zero | tr '\\0' e >&2; printf out; exit 3"});
  ASSERT_TRUE(output);
  EXPECT_EQ(output->exit_status, 3);
  EXPECT_EQ(output->standard_output, "out");
  EXPECT_EQ(output->standard_error, std::string(1048576, 'e'));

  EXPECT_EQ(run_program({"/nonexistent/program"}), std::nullopt);
}

TEST(RunProgramTest, SetsVariablesOnTopOfOurs) {
  const auto output = run_program({"/bin/sh", "-c", "printf '%s %s' \"$HOME\" \"$OMP_THREAD_LIMIT\""},
                                  {{"OMP_THREAD_LIMIT", "1"}, {"HOME", "/elsewhere"}});
  ASSERT_TRUE(output);
  EXPECT_EQ(output->standard_output, "/elsewhere 1");
}

}  // namespace
}  // namespace voro
