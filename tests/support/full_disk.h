#pragma once
// A disk that fills part-way through a write, without a file system of its own: for as long as it lives, no file
// this process writes grows past `file_size_limit` bytes, so the kernel writes what fits and refuses the rest, as
// it does on a full disk. The limit is the process's file-size limit; the signal a write past
// it raises is ignored meanwhile, so the write answers an error (EFBIG) as it would with ENOSPC.

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

namespace voro::testing {

class FullDisk {
 public:
  explicit FullDisk(std::uintmax_t file_size_limit) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    previous_signal_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = static_cast<rlim_t>(file_size_limit);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    ::signal(SIGXFSZ, previous_signal_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit before_{};
  sighandler_t previous_signal_ = SIG_DFL;
};

}  // namespace voro::testing
