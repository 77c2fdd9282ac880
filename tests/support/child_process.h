#pragma once
// A program a test starts and owns: no shell, its output discarded, ended with SIGTERM when released.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace voro::testing {

// A program started with argv (no shell), output discarded, ended with SIGTERM when released.
class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProcess() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  pid_t pid() const { return pid_; }
  // Waits for a program that ends by itself; true when it exited with status 0.
  bool succeeded() {
    int status = 0;
    const bool ended = pid_ != 0 && ::waitpid(pid_, &status, 0) == pid_;
    pid_ = 0;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // As succeeded(), for a program that should end within `limit`; one that does not is ended with the process.
  bool succeeded_within(std::chrono::milliseconds limit) {
    if (pid_ == 0) return false;
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid_ = 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // Sends SIGTERM, as a quit does; as succeeded_within() from then on.
  bool ends_on_term_within(std::chrono::milliseconds limit) {
    if (pid_ != 0) ::kill(pid_, SIGTERM);
    return succeeded_within(limit);
  }

 private:
  pid_t pid_ = 0;
};

}  // namespace voro::testing
