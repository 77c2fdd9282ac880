#include "actions/audit_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "protocol/json/record.h"

namespace voro::actions {
namespace {

namespace fs = std::filesystem;
namespace json = protocol::json;

// The file's path and why it was refused: "/…/audit.jsonl: Is a link, which is not followed".
Result<FileDescriptor, AuditLogError> open_for_append(const fs::path& path) {
  auto file = open_owned_file(path, O_RDWR | O_APPEND | O_CREAT);
  if (!file) return err(AuditLogError::io(fmt::format("{}: {}", path.string(), file.error().message())));
  return std::move(*file);
}

// Whether the file's last line lacks its line feed: a write cut off part-way (a crash, or a build that left a
// short write in place) ended there.
Result<bool, AuditLogError> ends_unfinished(const fs::path& path, const FileDescriptor& file) {
  struct stat info {};
  char last = '\n';
  if (::fstat(file.get(), &info) != 0 ||
      (info.st_size > 0 && ::pread(file.get(), &last, 1, info.st_size - 1) != 1)) {
    return err(AuditLogError::io(fmt::format("{}: {}", path.string(), std::strerror(errno))));
  }
  return last != '\n';
}

// Serialises the appends of this process.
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
  if (auto file = open_for_append(path); !file) return err(file.error());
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
  const auto file = open_for_append(path_);
  if (!file) return err(file.error());
  // The damaged line is ended first, so that it alone is lost to a reader and this record stands on its own.
  const auto unfinished = ends_unfinished(path_, *file);
  if (!unfinished) return err(unfinished.error());
  if (*unfinished) line.insert(0, "\n");
  if (auto appended = append_whole(*file, line); !appended) {
    return err(AuditLogError::io(fmt::format("{}: {}", path_.string(), appended.error().message())));
  }
  return {};
}

}  // namespace voro::actions
