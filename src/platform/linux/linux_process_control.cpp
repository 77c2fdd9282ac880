#include "platform/linux/linux_process_control.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "base/atomic_file.h"
#include "base/log.h"

extern char** environ;

namespace voro::platform::linux_adapter {
namespace {

constexpr std::string_view kLinuxProcessControlLogTarget = "voro_desktop_lib::relaunch";

Result<std::filesystem::path, std::string> read_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return err(error.message());
  return path;
}

// The arguments this process was started with, from /proc/self/cmdline (NUL-separated).
std::vector<std::string> read_arguments() {
  std::vector<std::string> arguments;
  const auto text = read_file("/proc/self/cmdline");
  if (!text) return arguments;
  std::size_t start = 0;
  for (std::size_t end; (end = text->find('\0', start)) != std::string::npos; start = end + 1) {
    arguments.push_back(text->substr(start, end - start));
  }
  return arguments;
}

std::vector<char*> c_arguments(std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (std::string& argument : argv) out.push_back(argument.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

LinuxProcessControl::LinuxProcessControl(std::function<void(int)> exit_app)
    : executable_(read_executable()), arguments_(read_arguments()), exit_app_(std::move(exit_app)) {}

Result<std::filesystem::path, std::string> LinuxProcessControl::executable_path() { return executable_; }

int LinuxProcessControl::process_id() { return static_cast<int>(::getpid()); }

Result<void, std::string> LinuxProcessControl::spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return err(std::string("no program to start"));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  std::vector<std::string> copy = argv;
  auto c_argv = c_arguments(copy);
  pid_t child = 0;
  const int failure = ::posix_spawn(&child, c_argv[0], &actions, nullptr, c_argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) return err(std::error_code(failure, std::generic_category()).message());
  return {};
}

void LinuxProcessControl::exit_app(int status) { exit_app_(status); }

void LinuxProcessControl::restart() {
  if (executable_) {
    std::vector<std::string> argv = arguments_;
    if (argv.empty()) argv.push_back(executable_->string());
    auto c_argv = c_arguments(argv);
    ::execv(executable_->c_str(), c_argv.data());
    log::error(kLinuxProcessControlLogTarget, "direct restart failed",
               {{"error", std::error_code(errno, std::generic_category()).message()}});
  } else {
    log::error(kLinuxProcessControlLogTarget, "direct restart failed", {{"error", executable_.error()}});
  }
  std::_Exit(EXIT_FAILURE);
}

}  // namespace voro::platform::linux_adapter
