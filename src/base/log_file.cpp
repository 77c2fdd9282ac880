#include "base/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "base/app_paths.h"
#include "base/atomic_file.h"

namespace voro::log {

LogFileWriter::LogFileWriter() : LogFileWriter([] { return app_support_path("voro.log"); }) {}

LogFileWriter::LogFileWriter(PathSource path) : path_(std::move(path)) {}

std::filesystem::path rotated_path(const std::filesystem::path& log_path) {
  auto rotated = log_path;
  rotated.replace_extension("log.1");
  return rotated;
}

namespace {

std::error_code write_all(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {errno, std::generic_category()};
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

// The log file opened for appending, moved aside first when it has grown past the mark.
Result<FileDescriptor, std::error_code> open_for_append(const std::filesystem::path& path) {
  constexpr int kAppend = O_WRONLY | O_APPEND | O_CREAT;
  auto file = open_owned_file(path, kAppend);
  if (!file) return file;
  struct stat info {};
  if (::fstat(file->get(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) > kRotateAboveBytes) {
    std::error_code ignored;
    std::filesystem::rename(path, rotated_path(path), ignored);
    return open_owned_file(path, kAppend);
  }
  return file;
}

}  // namespace

Result<std::size_t, std::error_code> LogFileWriter::write(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  const auto path = path_();
  // A folder that cannot be made (a read-only disk, a parent of someone else's) is the reason the file takes
  // nothing; the open after it would only say that the file is missing.
  std::error_code failure;
  std::filesystem::create_directories(path.parent_path(), failure);
  if (!failure) {
    auto file = open_for_append(path);
    if (!file) failure = file.error();
    else if (auto appended = append_whole(*file, bytes); !appended) failure = appended.error();
  }
  if (!failure) {
    refused_ = false;
    return bytes.size();
  }
  // The records still go somewhere: to standard error, after one line that says why the file took none.
  if (!refused_) {
    refused_ = true;
    (void)write_all(STDERR_FILENO, fmt::format("{}: {}; log records go to standard error\n",
                                               path.string(), failure.message()));
  }
  (void)write_all(STDERR_FILENO, bytes);
  return err(failure);
}

}  // namespace voro::log
