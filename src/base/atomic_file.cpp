#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "base/random.h"

namespace voro {
namespace {

constexpr std::string_view kTempMark = ".tmp-";
constexpr std::size_t kTempSuffixLength = 8;

std::error_code last_error() { return {errno, std::generic_category()}; }

enum class OwnedFileFault { kLink = 1, kNotRegular, kSharedByLinks };

// Says in words why a file was refused; the system's own texts for these ("Too many levels of symbolic links",
// "No such device or address") would not.
class OwnedFileCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "owned file"; }
  std::string message(int code) const override {
    switch (static_cast<OwnedFileFault>(code)) {
      case OwnedFileFault::kLink: return "Is a link, which is not followed";
      case OwnedFileFault::kNotRegular: return "Is not a regular file";
      case OwnedFileFault::kSharedByLinks: return "Has other hard links, which are not followed";
    }
    return "Is not one of our own files";
  }
};

std::error_code owned_file_error(OwnedFileFault fault) {
  static const OwnedFileCategory category;
  return {static_cast<int>(fault), category};
}

// "<name>.tmp-" and eight lower-case hex digits: what write_file_atomically names its temporary file.
bool is_temp_sibling_name(std::string_view candidate, std::string_view name) {
  if (!candidate.starts_with(name)) return false;
  candidate.remove_prefix(name.size());
  if (!candidate.starts_with(kTempMark)) return false;
  candidate.remove_prefix(kTempMark.size());
  return candidate.size() == kTempSuffixLength &&
         candidate.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// `path` opened without following a link on its last step, and only when it is a regular file.
Result<FileDescriptor, std::error_code> open_regular_file(const std::filesystem::path& path, int flags,
                                                          unsigned mode, struct stat& info) {
  // Non-blocking, so that opening a FIFO or a device returns at once (a FIFO opened for writing without a reader
  // fails with ENXIO); a regular file reads and writes the same either way.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ELOOP) return err(owned_file_error(OwnedFileFault::kLink));
  if (fd < 0 && errno == ENXIO) return err(owned_file_error(OwnedFileFault::kNotRegular));
  if (fd < 0) return err(last_error());
  FileDescriptor file{fd};
  if (::fstat(fd, &info) != 0) return err(last_error());
  if (!S_ISREG(info.st_mode)) return err(owned_file_error(OwnedFileFault::kNotRegular));
  return file;
}

// At most `limit` bytes of an open file, read to its end.
Result<std::string, std::error_code> read_bounded(const FileDescriptor& file, const struct stat& info,
                                                  std::size_t limit) {
  std::string bytes;
  bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), limit) + 1);
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) {
      if (bytes.size() > limit) break;
      bytes.resize(std::min(bytes.size() * 2, limit + 1));
    }
    const auto n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return err(last_error());
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > limit) return err(std::make_error_code(std::errc::file_too_large));
  bytes.resize(filled);
  return bytes;
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Result<FileDescriptor, std::error_code> open_owned_file(const std::filesystem::path& path, int flags,
                                                        unsigned mode) {
  struct stat info {};
  auto file = open_regular_file(path, flags, mode, info);
  // A hard link shares the file with another name, maybe outside the data folder: what we write (or narrow)
  // would reach that file too, and what we read could be another file's content passed off as ours.
  if (file && info.st_nlink > 1) return err(owned_file_error(OwnedFileFault::kSharedByLinks));
  return file;
}

Result<void, std::error_code> append_whole(const FileDescriptor& file, std::string_view record) {
  const int fd = file.get();
  std::size_t written = 0;
  while (written < record.size()) {
    const auto n = ::write(fd, record.data() + written, record.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const auto failure = n < 0 ? last_error() : std::make_error_code(std::errc::no_space_on_device);
    // Appending leaves the offset at the end of what this call wrote.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (written > 0 && end >= static_cast<off_t>(written)) (void)::ftruncate(fd, end - static_cast<off_t>(written));
    return err(failure);
  }
  return {};
}

Result<void, std::error_code> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                    unsigned mode) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return err(ec);

  const auto suffix = new_uuid_v4().substr(0, kTempSuffixLength);
  auto temp = path;
  temp += std::string(kTempMark) + suffix;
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

Result<std::string, std::error_code> read_owned_file(const std::filesystem::path& path, std::size_t limit) {
  auto file = open_owned_file(path, O_RDONLY);
  if (!file) return err(file.error());
  struct stat info {};
  if (::fstat(file->get(), &info) != 0) return err(last_error());
  return read_bounded(*file, info, limit);
}

Result<std::string, std::error_code> read_picked_file(const std::filesystem::path& path, std::size_t limit) {
  std::error_code resolving;
  const std::filesystem::path target = std::filesystem::canonical(path, resolving);
  if (resolving) return err(resolving);
  // The user chose the file as it stands, other names of it included.
  struct stat info {};
  auto file = open_regular_file(target, O_RDONLY, kUserOnlyMode, info);
  if (!file) return err(file.error());
  return read_bounded(*file, info, limit);
}

Result<std::filesystem::path, std::error_code> move_aside_as_unusable(const std::filesystem::path& path) {
  auto aside = path;
  aside += ".unusable-" + new_uuid_v4().substr(0, kTempSuffixLength);
  if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0) return err(last_error());
  return aside;
}

void remove_interrupted_writes(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  std::error_code error;
  std::filesystem::directory_iterator entries(path.parent_path(), error);
  if (error) return;
  for (const auto& entry : entries) {
    if (!is_temp_sibling_name(entry.path().filename().string(), name)) continue;
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
    std::filesystem::remove(entry.path(), error);
  }
}

}  // namespace voro
