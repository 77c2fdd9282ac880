#pragma once
// Process control that records what the relaunch asked for instead of doing it.

#include <optional>
#include <string>
#include <vector>

#include "platform/process_control.h"

namespace voro::platform::fake {

class FakeProcessControl final : public ProcessControl {
 public:
  Result<std::filesystem::path, std::string> executable = std::filesystem::path("/opt/voro/voro");
  std::optional<std::string> spawn_failure;

  std::vector<std::vector<std::string>> spawned;
  std::optional<int> exit_status;
  int restarts = 0;

  Result<std::filesystem::path, std::string> executable_path() override { return executable; }
  int process_id() override { return 4242; }
  Result<void, std::string> spawn_detached(const std::vector<std::string>& argv) override {
    if (spawn_failure) return err(*spawn_failure);
    spawned.push_back(argv);
    return {};
  }
  void exit_app(int status) override { exit_status = status; }
  void restart() override { ++restarts; }
};

}  // namespace voro::platform::fake
