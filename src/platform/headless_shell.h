#pragma once
// The event loop used where no desktop session is available: it keeps the process alive until SIGINT or SIGTERM.

namespace voro::platform {

class HeadlessShell {
 public:
  // Blocks SIGINT and SIGTERM for this thread and every thread started after it.
  HeadlessShell();
  // Returns once a termination signal arrives.
  void run_until_terminated();
};

}  // namespace voro::platform
