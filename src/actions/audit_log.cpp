#include "actions/audit_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include "base/app_paths.h"
#include "protocol/json/record.h"

namespace voro::actions {
namespace {

namespace fs = std::filesystem;
namespace json = protocol::json;

constexpr mode_t kUserOnly = 0600;

AuditLogError io_error(int code) { return AuditLogError::io(std::strerror(code)); }

// A descriptor that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Result<int, AuditLogError> open_for_append(const fs::path& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kUserOnly);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return err(io_error(errno));
  return fd;
}

// Serialises the appends of this process; appends of other processes are kept whole by the single O_APPEND write.
std::mutex& append_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

const json::RecordDesc& describe(json::Tag<AuditEntry>) {
  static const json::RecordDesc desc = json::record<AuditEntry>("AuditEntry", {
      json::required<&AuditEntry::timestamp>("timestamp"),
      json::required<&AuditEntry::action>("action"),
      json::required<&AuditEntry::summary>("summary"),
      json::required<&AuditEntry::confirmed>("confirmed"),
      json::required<&AuditEntry::result>("result"),
  });
  return desc;
}

fs::path AuditLog::default_path() { return app_support_path("audit.jsonl"); }

Result<AuditLog, AuditLogError> AuditLog::open(fs::path path) {
  if (path.has_parent_path()) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) return err(AuditLogError::io(error.message()));
  }
  std::error_code missing;
  if (!fs::exists(fs::symlink_status(path, missing))) {
    const auto fd = open_for_append(path);
    if (!fd) return err(fd.error());
    const Descriptor file{*fd};
  }
  return AuditLog{std::move(path)};
}

Result<void, AuditLogError> AuditLog::append(const AuditEntry& entry) const {
  std::string line;
  try {
    line = json::to_text(entry) + "\n";
  } catch (const std::exception& error) {
    return err(AuditLogError::json(error.what()));
  }
  const std::lock_guard lock{append_mutex()};
  const auto fd = open_for_append(path_);
  if (!fd) return err(fd.error());
  const Descriptor file{*fd};
  ssize_t written = -1;
  do {
    written = ::write(file.get(), line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return err(io_error(errno));
  if (static_cast<std::size_t>(written) != line.size()) return err(AuditLogError::io("short write"));
  return {};
}

}  // namespace voro::actions
