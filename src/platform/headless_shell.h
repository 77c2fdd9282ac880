#pragma once
// The event loop used where no desktop session is available: it keeps the process alive until SIGINT or SIGTERM.

namespace voro::platform {

class HeadlessShell {
 public:
  // Takes charge of SIGINT and SIGTERM: from here on they end run_until_terminated, whichever thread they reach
  // (libraries start threads of their own, some before main, so no signal mask can route them to one thread).
  HeadlessShell();
  // Gives the signals back to their default action.
  ~HeadlessShell();
  HeadlessShell(const HeadlessShell&) = delete;
  HeadlessShell& operator=(const HeadlessShell&) = delete;

  // Returns once a termination signal arrived, at once if one came before the call.
  void run_until_terminated();

 private:
  int wake_[2] = {-1, -1};
};

}  // namespace voro::platform
