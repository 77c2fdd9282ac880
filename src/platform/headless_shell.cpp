#include "platform/headless_shell.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace voro::platform {
namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM};

// The write end of the running shell's pipe: the handler may only make async-signal-safe calls, so it reports
// the signal with one byte and the loop does the rest.
volatile sig_atomic_t wake_write = -1;

void on_termination(int) {
  const int saved = errno;
  const char byte = 1;
  (void)!::write(wake_write, &byte, 1);
  errno = saved;
}

void set_handler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kTerminationSignals) sigaction(signal, &action, nullptr);
}

}  // namespace

HeadlessShell::HeadlessShell() {
  if (::pipe2(wake_, O_CLOEXEC) != 0) return;  // without a pipe the signals keep their default action: they end us
  wake_write = wake_[1];
  set_handler(on_termination);
}

HeadlessShell::~HeadlessShell() {
  if (wake_[1] < 0) return;
  set_handler(SIG_DFL);
  wake_write = -1;
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void HeadlessShell::run_until_terminated() {
  if (wake_[0] < 0) {
    for (;;) ::pause();
  }
  // Waits in poll(), not in the read: ThreadSanitizer runs a signal's handler at once only in a thread it knows to
  // be waiting, as in poll(); one that arrives during a read would wait for the read to end, which is never.
  pollfd readable{wake_[0], POLLIN, 0};
  while (::poll(&readable, 1, -1) < 0 && errno == EINTR) {
  }
  char byte = 0;
  while (::read(wake_[0], &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace voro::platform
