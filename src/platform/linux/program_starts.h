#pragma once
// Whether a process of the machine may have started running a program since the last look, as the kernel tells it
// without a look at any process: running a dynamically linked program opens its dynamic loader, and the kernel
// reports each opening of a file watched through inotify. The loaders of the machine are watched, and those of the
// runtimes that sandboxed programs (Flatpak, Snap) run on, which are the same files seen from inside the sandbox.
// A statically linked program, or one whose loader is none of these, starts unreported.

#include <optional>

#include "base/atomic_file.h"

namespace voro::platform::linux_adapter {

class ProgramStarts {
 public:
  ProgramStarts();

  // Whether a program may have started since the last call, the first call included. Always true when no loader
  // could be watched: the caller then looks as if one always had.
  bool since_last_look();
  // Whether any loader is watched.
  bool watching() const { return watches_.has_value(); }

 private:
  std::optional<FileDescriptor> watches_;
};

}  // namespace voro::platform::linux_adapter
