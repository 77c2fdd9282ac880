#include "support/desktop_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace voro::testing {
namespace {

// Whether `pid` has ended: gone, or a zombie that nobody reaps.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const auto state = text.find(") ");
  return state != std::string::npos && text[state + 2] == 'Z';
}

// A test that ends without its destructors, as one a sanitizer's report or a crash ends, or one the runner kills:
// its desktop's server and bus end with it, and its runner reads the end of its output instead of waiting on them.
TEST(DesktopSessionTest, ItsServerAndBusEndWithATestThatEndsWithoutCleaningUp) {
  if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/dbus-daemon", X_OK) != 0) {
    GTEST_SKIP() << "no Xvfb or dbus-daemon";
  }
  struct End {
    const char* name;
    void (*end)();
  };
  for (const End end : {End{"exits", [] { ::_exit(23); }}, End{"is killed", [] { ::raise(SIGKILL); }}}) {
    SCOPED_TRACE(end.name);
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
      ::dup2(output[1], STDOUT_FILENO);
      ::dup2(output[1], STDERR_FILENO);
      ::close(output[0]);
      ::close(output[1]);
      auto* desktop = new DesktopSession;  // never deleted: the test ends without its destructors
      const std::string pids = desktop->ready() ? std::to_string(desktop->xvfb_pid()) + " " +
                                                      std::to_string(desktop->bus_pid()) + "\n"
                                                : "not ready\n";
      (void)!::write(STDOUT_FILENO, pids.data(), pids.size());
      end.end();
    }
    ::close(output[1]);
    // The runner's view: the output until its end, which comes only once nothing holds it open.
    std::string text;
    bool closed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!closed && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{output[0], POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(output[0], buffer, sizeof buffer);
      if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
      closed = n == 0;
    }
    ::close(output[0]);
    ::waitpid(test, nullptr, 0);
    EXPECT_TRUE(closed) << "the test's output stayed open after it ended";
    pid_t server = 0;
    pid_t bus = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%d %d", &server, &bus), 2) << text;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!ended(server) || !ended(bus)) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ended(server)) << "Xvfb outlived its test";
    EXPECT_TRUE(ended(bus)) << "the bus outlived its test";
  }
}

}  // namespace
}  // namespace voro::testing
