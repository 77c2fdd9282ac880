#include "platform/headless_shell.h"

#include <pthread.h>
#include <signal.h>

namespace voro::platform {
namespace {

sigset_t termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

HeadlessShell::HeadlessShell() {
  const auto set = termination_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void HeadlessShell::run_until_terminated() {
  const auto set = termination_signals();
  int received = 0;
  sigwait(&set, &received);
}

}  // namespace voro::platform
