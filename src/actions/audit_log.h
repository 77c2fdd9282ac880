#pragma once
// The append-only audit log of action plans: one compact JSON line per plan that ran, was recorded after running
// elsewhere, or was cancelled. The program never reads, rotates or trims it.
//
//   auto log = AuditLog::open(AuditLog::default_path());
//   if (log) auto appended = log->append({format_rfc3339_utc(now), "wait", "Wait a bit", true, "Waited 1.0s"});

#include <filesystem>
#include <string>

#include "actions/act_error.h"
#include "base/result.h"
#include "protocol/json/descriptor.h"

namespace voro::actions {

// One line of the log, written with the keys in this order.
struct AuditEntry {
  std::string timestamp;  // UTC, RFC 3339 with "+00:00"
  std::string action;
  std::string summary;
  bool confirmed = false;
  std::string result;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<AuditEntry>);

// Holds only the path: every append opens and closes the file, so it may be moved or deleted between plans (the
// next append creates it again, but not a missing folder). The file is created readable by the user only, since
// it holds recipients and summaries of the user's mail and calendar actions. Each line is appended whole or not
// at all (append_whole: a full disk leaves no partial line), under a process-wide lock, so lines from concurrent
// appends never interleave.
class AuditLog {
 public:
  // "audit.jsonl" in the application-support folder.
  static std::filesystem::path default_path();
  // Creates the missing folders and an empty file when there is none.
  static Result<AuditLog, AuditLogError> open(std::filesystem::path path);

  Result<void, AuditLogError> append(const AuditEntry& entry) const;
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit AuditLog(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace voro::actions
