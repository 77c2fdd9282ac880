#pragma once
// The log file: every record is appended to voro.log (the path is resolved anew for each write, so a deleted
// folder is recreated), and a file past 4 MiB is first moved aside to voro.log.1. The file is the user's alone and
// opened as one of our own files (base/atomic_file.h): a link, FIFO or folder in its place takes no record, and
// the records it refuses go to standard error instead, after one line saying why.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace voro::log {

inline constexpr std::uintmax_t kRotateAboveBytes = 4ull * 1024 * 1024;

class LogFileWriter {
 public:
  using PathSource = std::function<std::filesystem::path()>;
  // By default the file is app_support_path("voro.log").
  LogFileWriter();
  explicit LogFileWriter(PathSource path);

  // Appends all bytes; writes from several threads are serialised so a rotation never moves a fresh file over
  // the older copy and records never interleave.
  Result<std::size_t, std::error_code> write(std::string_view bytes);

 private:
  PathSource path_;
  std::mutex mutex_;
  bool refused_ = false;  // the last write failed: its reason is already on standard error
};

// voro.log -> voro.log.1
std::filesystem::path rotated_path(const std::filesystem::path& log_path);

}  // namespace voro::log
