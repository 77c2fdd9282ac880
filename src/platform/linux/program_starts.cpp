#include "platform/linux/program_starts.h"

#include <glob.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace voro::platform::linux_adapter {
namespace {

// Where the dynamic loaders are: the system's (glibc's for each architecture, musl's), and those of the sandboxed
// programs' runtimes, system-wide and the user's own.
constexpr std::array kLoaders{
    "/lib*/ld-linux*.so*",
    "/lib*/ld64.so*",
    "/lib/*-linux-gnu*/ld-linux*.so*",
    "/usr/lib*/ld-linux*.so*",
    "/usr/lib/*-linux-gnu*/ld-linux*.so*",
    "/lib/ld-musl-*.so*",
    "/usr/lib/ld-musl-*.so*",
    "/var/lib/flatpak/runtime/*/*/*/active/files/lib*/ld-linux*.so*",
    "/var/lib/flatpak/runtime/*/*/*/active/files/lib/*-linux-gnu*/ld-linux*.so*",
    "~/.local/share/flatpak/runtime/*/*/*/active/files/lib*/ld-linux*.so*",
    "~/.local/share/flatpak/runtime/*/*/*/active/files/lib/*-linux-gnu*/ld-linux*.so*",
    "/snap/core*/current/lib*/ld-linux*.so*",
    "/snap/core*/current/lib/*-linux-gnu*/ld-linux*.so*",
};

}  // namespace

ProgramStarts::ProgramStarts() {
  FileDescriptor watches(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (watches.get() < 0) return;
  bool any = false;
  for (const char* pattern : kLoaders) {
    glob_t found{};
    if (::glob(pattern, GLOB_TILDE | GLOB_NOSORT, nullptr, &found) == 0) {
      // A link (/lib64's) is watched through the file it leads to, once however many links lead there.
      for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        any = ::inotify_add_watch(watches.get(), found.gl_pathv[i], IN_OPEN) >= 0 || any;
      }
    }
    ::globfree(&found);
  }
  if (any) watches_ = std::move(watches);
}

bool ProgramStarts::since_last_look() {
  if (!watches_) return true;
  // Only whether anything came matters: the queue is emptied, and the kernel folds repeats of one event into one.
  alignas(inotify_event) char buffer[4096];
  bool started = false;
  for (;;) {
    const auto n = ::read(watches_->get(), buffer, sizeof buffer);
    if (n > 0) {
      started = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Nothing more to read (EAGAIN); any other failure could hide a start.
    return started || (n < 0 && errno != EAGAIN);
  }
}

}  // namespace voro::platform::linux_adapter
