#pragma once
// What restarting the program needs of the platform and the shell.

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace voro::platform {

class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  // The program as installed (on Linux: the path it was started from, not what /proc/self/exe says once an
  // update has replaced the folder).
  virtual Result<std::filesystem::path, std::string> executable_path() = 0;
  virtual int process_id() = 0;
  // Starts a program with standard input, output and error on the null device; it is not waited for.
  virtual Result<void, std::string> spawn_detached(const std::vector<std::string>& argv) = 0;
  // Asks the event loop to end the application with this exit status.
  virtual void exit_app(int status) = 0;
  // Ends this process and starts the installed program again with the same arguments. Does not return.
  virtual void restart() = 0;
};

}  // namespace voro::platform
