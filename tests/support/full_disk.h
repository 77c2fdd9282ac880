#pragma once
// A disk that fills part-way through a write, without a file system of its own: `body` runs in a child process in
// which no file grows past `file_size_limit` bytes, so the kernel writes what fits and refuses the rest, as it does
// on a full disk. The child takes the signal of such a write as the program does (treat_write_signals_as_errors),
// whatever the test runner set: a writer the signal would end ends the child, and fails the test. What the child's
// expectations find fails the test too; what it leaves on disk is there for the test to check afterwards.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "base/write_signals.h"

namespace voro::testing {

inline void on_full_disk(std::uintmax_t file_size_limit, const std::function<void()>& body) {
  // What is buffered now would otherwise be written by both processes.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    // A new program starts with the default; the runner may have set another.
    std::signal(SIGXFSZ, SIG_DFL);
    treat_write_signals_as_errors();
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(file_size_limit);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    body();
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    ADD_FAILURE() << "the writer was ended by the signal SIG" << ::sigabbrev_np(WTERMSIG(status));
  } else {
    EXPECT_EQ(WEXITSTATUS(status), 0) << "an expectation of the writer failed (above)";
  }
}

}  // namespace voro::testing
