#include "base/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "base/random.h"

namespace voro {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

Result<void, std::error_code> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                    unsigned mode) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return err(ec);

  const auto suffix = new_uuid_v4().substr(0, 8);
  auto temp = path;
  temp += ".tmp-" + suffix;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return err(last_error());
  std::size_t written = 0;
  while (written < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const auto failure = last_error();
      ::close(fd);
      ::unlink(temp.c_str());
      return err(failure);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const auto failure = last_error();
    ::unlink(temp.c_str());
    return err(failure);
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    ::unlink(temp.c_str());
    return err(ec);
  }
  return {};
}

Result<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return err(std::error_code(errno ? errno : ENOENT, std::generic_category()));
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return err(std::make_error_code(std::errc::io_error));
  return content.str();
}

}  // namespace voro
