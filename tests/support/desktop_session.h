#pragma once
// A private desktop for tests of the real windows: a virtual X server and a session bus of their own, started by
// the test and ended with it. DISPLAY and DBUS_SESSION_BUS_ADDRESS point at them meanwhile.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace voro::testing {

class DesktopSession {
 public:
  // `screen`: the virtual screen's width, height and depth. With `window_manager`, openbox frames, places and
  // stacks the windows as a desktop would; it may still be starting when the constructor returns.
  explicit DesktopSession(std::string screen = "1280x800x24", bool window_manager = false) {
    auto display = start({"/usr/bin/Xvfb", "-displayfd", "{fd}", "-screen", "0", std::move(screen), "-nolisten",
                          "tcp", "-noreset"},
                         xvfb_);
    if (!display) return;
    display_.emplace("DISPLAY", ":" + *display);
    auto bus = start({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address={fd}"}, bus_);
    if (!bus) return;
    bus_address_.emplace("DBUS_SESSION_BUS_ADDRESS", *bus);
    if (window_manager) {
      window_manager_.emplace(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"});
      if (window_manager_->pid() == 0) return;
    }
    ready_ = true;
  }
  ~DesktopSession() {
    window_manager_.reset();
    stop(bus_);
    stop(xvfb_);
  }
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  bool ready() const { return ready_; }
  pid_t xvfb_pid() const { return xvfb_; }
  pid_t bus_pid() const { return bus_; }

  // Starts the program with "{fd}" in its arguments replaced by the descriptor it reports its address on, and
  // answers that first line once the program is ready. The program ends with the test however the test ends
  // (a sanitizer's report, a crash, a kill skip the destructors): the kernel sends it SIGTERM when the thread that
  // started it ends, and it writes nowhere the test's runner reads, so no leftover holds the runner's output open.
  static std::optional<std::string> start(std::vector<std::string> args, pid_t& pid) {
    int report[2];
    if (::pipe(report) != 0) return std::nullopt;
    for (auto& arg : args) {
      if (const auto at = arg.find("{fd}"); at != std::string::npos) arg.replace(at, 4, std::to_string(report[1]));
    }
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t test = ::getpid();
    pid = ::fork();
    if (pid == 0) {
      // Only calls that are safe after a fork of a process with threads, until the program replaces this one.
      if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != test) ::_exit(127);
      ::close(report[0]);
      const int nowhere = ::open("/dev/null", O_WRONLY);
      if (nowhere < 0 || ::dup2(nowhere, STDOUT_FILENO) < 0 || ::dup2(nowhere, STDERR_FILENO) < 0) ::_exit(127);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(report[1]);
    std::string line;
    char c = 0;
    while (pid > 0 && ::read(report[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(report[0]);
    if (pid < 0) pid = 0;
    if (line.empty()) return std::nullopt;
    return line;
  }

  static void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }

 private:

  pid_t xvfb_ = 0;
  pid_t bus_ = 0;
  std::optional<ChildProcess> window_manager_;
  bool ready_ = false;
  std::optional<ScopedEnv> display_;
  std::optional<ScopedEnv> bus_address_;
  ScopedEnv no_accessibility_bus_{"NO_AT_BRIDGE", std::string("1")};
  ScopedEnv x11_only_{"GDK_BACKEND", std::string("x11")};
};

}  // namespace voro::testing
