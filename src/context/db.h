#pragma once
// The capture database: one SQLite table of what was on screen, pruned to the last day on every insert.
// One connection serves the engine thread, the OCR worker and every reader; a mutex serialises all use of it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/result.h"

struct sqlite3;

namespace voro::context {

// Captures are kept for this long; older rows are neither served nor kept past the next insert.
inline constexpr std::uint64_t kRetentionHours = 24;

// How long each use of the file waits while another program holds the lock it needs, before it fails with
// "database is locked". The engine's own threads wait out another writer's moment, for as long as a round of their
// loop; callers answering the page (the main thread among them) wait only a little. Neither waits at the open.
inline constexpr std::chrono::milliseconds kBackgroundLockWait{1000};
inline constexpr std::chrono::milliseconds kCommandLockWait{100};

struct DbError {
  enum class Kind : std::uint8_t { Sqlite, InvalidPath };
  Kind kind = Kind::Sqlite;
  std::string message;  // SQLite's own text for Kind::Sqlite; for Kind::InvalidPath, why the file was refused
  int sqlite_code = 0;  // SQLite's extended result code, when SQLite answered the error

  // "sqlite: <message>", "invalid path" or "invalid path: <message>".
  std::string text() const;
};

// One stored capture of the frontmost window.
struct CaptureRecord {
  std::string id;  // random version-4 UUID
  std::string bundle_id;
  std::string app_name;
  std::string window_title;
  std::optional<std::string> a11y_text;
  std::string phash;  // 16 lower-case hexadecimal digits
  std::int64_t created_at_ms = 0;

  bool operator==(const CaptureRecord&) const = default;
};

// {"id", "bundle_id", "app_name", "window_title", "a11y_text" (null when absent), "phash", "created_at_ms"} in
// this order.
nlohmann::ordered_json to_json(const CaptureRecord& record);

class CaptureDb {
 public:
  // Creates the missing folders (the user's only), opens or creates the file (the user's only) and creates the
  // schema. `clock` stamps rows, times the waits on other programs' locks and must outlive the store. What stands
  // in the file's place and cannot be used (a link, a FIFO, a file with other hard links, a file that is not a
  // database) is renamed aside, never followed, and a new database takes its place: the store is a cache of the
  // last day, and losing screen context over it would be far worse than starting it again. A file another program
  // holds locked is not waited for (the application opens the store on its main thread): the store is answered
  // unopened, and each use opens it until one succeeds.
  static Result<std::shared_ptr<CaptureDb>, DbError> open(const std::filesystem::path& path,
                                                          Clock& clock = system_clock());
  CaptureDb(const CaptureDb&) = delete;
  CaptureDb& operator=(const CaptureDb&) = delete;

  Result<void, DbError> migrate();

  // The writers' operations wait up to `lock_wait` for another program's lock (kBackgroundLockWait on the engine's
  // threads, kCommandLockWait for a caller answering the page). A write that the file-size limit or a full disk
  // refused empties the write-ahead log and is tried once more.

  // Stores a row stamped now and prunes rows older than the retention. A failed prune is reported although the
  // row stays stored.
  Result<CaptureRecord, DbError> insert_capture(const std::string& bundle_id, const std::string& app_name,
                                                const std::string& window_title,
                                                const std::optional<std::string>& a11y_text, std::uint64_t phash,
                                                std::chrono::milliseconds lock_wait);
  // The number of rows deleted.
  Result<std::uint64_t, DbError> prune_older_than(std::uint64_t hours, std::chrono::milliseconds lock_wait);
  // Whether a row of the last `window_ms` has a hash within 5 bits of `phash`. Unreadable stored hashes never match.
  Result<bool, DbError> has_recent_duplicate(std::uint64_t phash, std::uint64_t window_ms,
                                             std::chrono::milliseconds lock_wait);

  // The readers answer the page, and wait kCommandLockWait at most.

  // Up to `limit` rows of the retention window, newest first.
  Result<std::vector<CaptureRecord>, DbError> list_recent(std::uint64_t limit);
  // All rows in the file, including any past the retention that no insert has pruned yet.
  Result<std::uint64_t, DbError> count();

 private:
  // A failed open of the file, and whether the thing in the file's place is what cannot be used (so that setting
  // it aside and starting again can help), rather than the folder or the disk.
  struct OpenFailure {
    DbError error;
    bool unusable_file = false;
  };
  using Connection = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;
  // Opens the file with its schema checked and made, setting aside what cannot be used and starting anew.
  static Result<Connection, DbError> connect(const std::filesystem::path& path);
  static Result<Connection, OpenFailure> open_file(const std::filesystem::path& path);
  CaptureDb(Connection connection, std::filesystem::path path, Clock& clock);
  std::int64_t now_ms() const;
  // Runs `attempt` on the connection under the mutex, opening the file first when it is not open yet. While
  // another program holds the lock it needs, tries again until `lock_wait` has passed, letting go of the mutex
  // in between so that the other users of the store are not held up by the wait.
  Result<void, DbError> use(std::chrono::milliseconds lock_wait,
                            const std::function<Result<void, DbError>(sqlite3*)>& attempt);
  Result<void, DbError> attempt_once(const std::function<Result<void, DbError>(sqlite3*)>& attempt);

  const std::filesystem::path path_;
  Clock& clock_;
  std::mutex mutex_;
  Connection connection_;  // null while the file is not open
};

}  // namespace voro::context
