#pragma once
// Restarting on Linux. The program's path is read from /proc/self/exe when this object is made at start-up:
// once an update has swapped the program's folder, /proc/self/exe names the old, removed image, and starting
// that again would offer the same update once more.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/process_control.h"

namespace voro::platform::linux_adapter {

class LinuxProcessControl final : public ProcessControl {
 public:
  // `exit_app` ends the event loop with the given status (the shell's).
  explicit LinuxProcessControl(std::function<void(int)> exit_app);

  Result<std::filesystem::path, std::string> executable_path() override;
  int process_id() override;
  Result<void, std::string> spawn_detached(const std::vector<std::string>& argv) override;
  void exit_app(int status) override;
  // Replaces this process with the installed program, started with this process's arguments.
  void restart() override;

 private:
  Result<std::filesystem::path, std::string> executable_;
  std::vector<std::string> arguments_;
  std::function<void(int)> exit_app_;
};

}  // namespace voro::platform::linux_adapter
