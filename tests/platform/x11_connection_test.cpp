#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#pragma push_macro("None")
#undef None
#include "base/log.h"
#include "platform/linux/x11_connection.h"
#include "support/desktop_session.h"
#pragma pop_macro("None")

#include <X11/Xlib.h>

namespace voro::platform::linux_adapter {
namespace {

// The X server ends under a process whose threads each wait on a display of their own, as the clipboard's owner,
// the key strokes and the toolkit do: they all lose their displays at once, and the process ends once, with
// status 1, saying why, instead of running its exit handlers from each thread at once.
TEST(X11ConnectionTest, TheXServerGoneEndsTheProcessOnceWithStatusOne) {
  if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
  testing::DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  int output[2];
  ASSERT_EQ(::pipe(output), 0);
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  constexpr int kThreads = 4;
  if (program == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    ::close(output[0]);
    log::init();
    std::vector<std::thread> waiting;
    for (int thread = 0; thread < kThreads; ++thread) {
      waiting.emplace_back([] {
        auto x = X11Connection::open();
        if (!x) ::_exit(3);
        (void)!::write(STDOUT_FILENO, "opened\n", 7);
        XEvent event;
        for (;;) XNextEvent(x->display(), &event);
      });
    }
    for (auto& thread : waiting) thread.join();
    ::_exit(0);
  }
  ::close(output[1]);
  // The program's output until its end; the server ends once every thread holds its display.
  std::string said;
  bool ended_server = false;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < until;) {
    std::size_t opened = 0;
    for (auto at = said.find("opened"); at != std::string::npos; at = said.find("opened", at + 1)) ++opened;
    if (!ended_server && opened == kThreads) ended_server = ::kill(desktop.xvfb_pid(), SIGKILL) == 0;
    pollfd readable{output[0], POLLIN, 0};
    if (::poll(&readable, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(output[0], buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(output[0]);
  ASSERT_TRUE(ended_server) << said;
  int status = 0;
  ASSERT_EQ(::waitpid(program, &status, 0), program);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << said;
  EXPECT_EQ(WEXITSTATUS(status), 1) << said;
  EXPECT_NE(said.find("the connection to the X display was lost"), std::string::npos) << said;
}

}  // namespace
}  // namespace voro::platform::linux_adapter
