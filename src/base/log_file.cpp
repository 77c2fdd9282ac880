#include "base/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/app_paths.h"

namespace voro::log {

LogFileWriter::LogFileWriter() : LogFileWriter([] { return app_support_path("voro.log"); }) {}

LogFileWriter::LogFileWriter(PathSource path) : path_(std::move(path)) {}

std::filesystem::path rotated_path(const std::filesystem::path& log_path) {
  auto rotated = log_path;
  rotated.replace_extension("log.1");
  return rotated;
}

Result<std::size_t, std::error_code> LogFileWriter::write(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  const auto path = path_();
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);

  std::error_code size_error;
  const auto size = std::filesystem::file_size(path, size_error);
  if (!size_error && size > kRotateAboveBytes) {
    std::filesystem::rename(path, rotated_path(path), ignored);
  }

  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return err(std::error_code(errno, std::generic_category()));
  std::size_t written = 0;
  std::error_code write_error;
  while (written < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      write_error = std::error_code(errno, std::generic_category());
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (write_error) return err(write_error);
  return bytes.size();
}

}  // namespace voro::log
