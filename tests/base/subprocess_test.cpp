#include "base/subprocess.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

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

// A descriptor of ours without close-on-exec, as libraries leave them, while it lives.
class InheritableDescriptor {
 public:
  InheritableDescriptor() : fd_(::open("/dev/null", O_RDONLY)) {}
  ~InheritableDescriptor() { ::close(fd_); }
  InheritableDescriptor(const InheritableDescriptor&) = delete;
  InheritableDescriptor& operator=(const InheritableDescriptor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The shell's own descriptors, one a line, as the shell got them.
constexpr const char* kListDescriptors = "ls /proc/$$/fd";

TEST(RunProgramTest, TheProgramGetsOnlyTheStandardStreams) {
  const InheritableDescriptor leaked;
  ASSERT_GT(leaked.fd(), STDERR_FILENO);
  const auto output = run_program({"/bin/sh", "-c", kListDescriptors});
  ASSERT_TRUE(output);
  EXPECT_EQ(output->standard_output, "0\n1\n2\n");
}

TEST(ConnectedProgramTest, TheProgramGetsOnlyItsSocketAndStandardError) {
  const InheritableDescriptor leaked;
  ASSERT_GT(leaked.fd(), STDERR_FILENO);
  const auto started = start_connected_program({"/bin/sh", "-c", kListDescriptors});
  ASSERT_TRUE(started);
  std::string listed;
  char chunk[256];
  for (ssize_t read = 0; (read = ::recv(started->socket, chunk, sizeof chunk, 0)) > 0;) {
    listed.append(chunk, static_cast<std::size_t>(read));
  }
  ::close(started->socket);
  int status = 0;
  ASSERT_EQ(::waitpid(started->pid, &status, 0), started->pid);
  EXPECT_EQ(listed, "0\n1\n2\n");
}

}  // namespace
}  // namespace voro
