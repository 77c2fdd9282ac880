#pragma once
// A private sound server for tests: its own HOME, runtime folder and socket, so daemons of parallel tests run
// side by side and the user's own server is never touched. It offers a null sink "speakers" and a 440 Hz sine
// source "voro_test_mic" at 48 kHz. Without the server program the tests skip locally and fail when CI=true.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

extern char** environ;

namespace voro::testing {

// Waits for something another process does, polling until a generous deadline.
inline bool eventually(const std::function<bool()>& check,
                       std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (check()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

class SoundServerDaemon {
 public:
  static constexpr const char* kServerProgram = "/usr/bin/pulseaudio";
  static constexpr const char* kControlProgram = "/usr/bin/pactl";

  // False (with the test skipped, or failed under CI) when the programs are missing.
  static bool available() {
    if (::access(kServerProgram, X_OK) == 0 && ::access(kControlProgram, X_OK) == 0) return true;
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") ADD_FAILURE() << "the sound server is not installed";
    return false;
  }

  // Points PULSE_SERVER at the daemon and starts it; `ready` answers once it accepts connections.
  explicit SoundServerDaemon(const std::function<bool()>& ready) : SoundServerDaemon(NotStarted{}) {
    started_ = start(ready);
  }
  // Points PULSE_SERVER at the daemon and leaves starting it to start(): for code under test that is made first,
  // finding no server, and whose threads read the environment from their first moment. It must be made after the
  // environment is set and ended before it is put back: the environment changes under no other thread's reads.
  struct NotStarted {};
  explicit SoundServerDaemon(NotStarted) : address_("PULSE_SERVER", "unix:" + (dir_.path() / "native").string()) {}

  bool started() const { return started_; }

  // Ends the daemon, as a sound server that goes away; start() brings it back at the same address.
  void stop() { server_.reset(); }
  bool start(const std::function<bool()>& ready) {
    const auto socket = (dir_.path() / "native").string();
    server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        kServerProgram, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
        "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket,
        "-L", "module-null-sink sink_name=speakers",
        "-L", "module-sine-source source_name=voro_test_mic rate=48000 frequency=440"});
    return eventually(ready);
  }
  const std::filesystem::path& folder() const { return dir_.path(); }
  // The daemon's process, for a test that stops and continues it; 0 while it is not running.
  pid_t pid() const { return server_ ? server_->pid() : 0; }

  // Runs pactl against this daemon; its standard output, trimmed, or none when it failed.
  static std::optional<std::string> control(std::vector<std::string> args) {
    args.insert(args.begin(), kControlProgram);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n = 0; spawned && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    if (!spawned || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return std::nullopt;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }

 private:
  TempDir dir_;
  ScopedEnv home_{"HOME", dir_.path().string()};
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.path().string()};
  ScopedEnv address_;
  std::unique_ptr<ChildProcess> server_;
  bool started_ = false;
};

}  // namespace voro::testing
