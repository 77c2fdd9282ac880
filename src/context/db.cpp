#include "context/db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/log.h"
#include "base/random.h"
#include "context/text_hash.h"

namespace voro::context {
namespace {

constexpr std::string_view kDbLogTarget = "voro_desktop_lib::context";
constexpr std::int64_t kMsPerHour = 3'600'000;
constexpr int kDuplicateMaxDistance = 5;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS captures (id TEXT PRIMARY KEY NOT NULL, bundle_id TEXT NOT NULL, "
    "app_name TEXT NOT NULL, window_title TEXT NOT NULL, a11y_text TEXT, phash TEXT NOT NULL, "
    "created_at_ms INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_captures_created ON captures(created_at_ms DESC);"
    "CREATE INDEX IF NOT EXISTS idx_captures_phash ON captures(phash);";

// Several processes or tools may read the file while the engine writes; WAL keeps readers from blocking it. The
// log is emptied into the database every 100 pages and cut back when it starts over, so it stays at about 400 KiB
// rather than SQLite's 4 MiB: a file-size limit (`ulimit -f`, which service managers and sandboxes set) below the
// log's length would refuse every write.
constexpr const char* kPragmas =
    "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=100; PRAGMA journal_size_limit=409600;";
constexpr const char* kEmptyTheLog = "PRAGMA wal_checkpoint(TRUNCATE)";
// Between two tries on a file another program holds locked.
constexpr auto kLockRetryStep = std::chrono::milliseconds(25);

constexpr const char* kInsert =
    "INSERT INTO captures (id, bundle_id, app_name, window_title, a11y_text, phash, created_at_ms) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr const char* kPrune = "DELETE FROM captures WHERE created_at_ms < ?1";
constexpr const char* kRecentHashes = "SELECT phash FROM captures WHERE created_at_ms >= ?1";
constexpr const char* kListRecent =
    "SELECT id, bundle_id, app_name, window_title, a11y_text, phash, created_at_ms FROM captures "
    "WHERE created_at_ms >= ?1 ORDER BY created_at_ms DESC LIMIT ?2";
constexpr const char* kCount = "SELECT COUNT(*) FROM captures";

std::int64_t clamp_to_int64(std::uint64_t value) {
  return value > static_cast<std::uint64_t>(kInt64Max) ? kInt64Max : static_cast<std::int64_t>(value);
}

std::int64_t hours_to_ms(std::uint64_t hours) {
  const auto max_hours = static_cast<std::uint64_t>(kInt64Max / kMsPerHour);
  return hours > max_hours ? kInt64Max : static_cast<std::int64_t>(hours) * kMsPerHour;
}

DbError sqlite_error(sqlite3* connection) {
  return {DbError::Kind::Sqlite, sqlite3_errmsg(connection), sqlite3_extended_errcode(connection)};
}

// Another connection held the lock the operation needed; a later try can succeed.
bool is_locked(const DbError& error) {
  const int primary = error.sqlite_code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The file-size limit refused the write part-way (SQLite's "full"), or at its first byte (EFBIG, a failed write).
bool is_out_of_room(const DbError& error) {
  return (error.sqlite_code & 0xff) == SQLITE_FULL || error.sqlite_code == SQLITE_IOERR_WRITE;
}

// Runs a write; when there was no room for it, empties the write-ahead log into the database, cutting the log to
// nothing, and tries once more. A refused write leaves the log as long as it was, and the log is emptied only after
// a write that succeeds: without this, every later write would fail at the same place for the rest of the run.
Result<void, DbError> write_with_room(sqlite3* connection, const std::function<Result<void, DbError>()>& write) {
  auto written = write();
  if (written || !is_out_of_room(written.error())) return written;
  if (sqlite3_exec(connection, kEmptyTheLog, nullptr, nullptr, nullptr) != SQLITE_OK) return written;
  return write();
}

// One prepared statement, finalised on every path.
class Statement {
 public:
  Statement(sqlite3* connection, const char* sql) : connection_(connection) {
    status_ = sqlite3_prepare_v2(connection, sql, -1, &statement_, nullptr);
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return status_ == SQLITE_OK || status_ == SQLITE_ROW || status_ == SQLITE_DONE; }
  DbError error() const { return sqlite_error(connection_); }

  // Texts are bound with their length, so NUL bytes inside them are stored rather than cutting the text short.
  void bind(int index, const std::string& text) {
    if (ok()) status_ = sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                                          SQLITE_TRANSIENT);
  }
  void bind(int index, const std::optional<std::string>& text) {
    if (text) bind(index, *text);
    else if (ok()) status_ = sqlite3_bind_null(statement_, index);
  }
  void bind(int index, std::int64_t value) {
    if (ok()) status_ = sqlite3_bind_int64(statement_, index, value);
  }

  // True while a row is available; check ok() afterwards to tell the end from a failure.
  bool step() {
    if (!ok()) return false;
    status_ = sqlite3_step(statement_);
    return status_ == SQLITE_ROW;
  }

  int type(int column) const { return sqlite3_column_type(statement_, column); }
  std::string text(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    const auto size = sqlite3_column_bytes(statement_, column);
    return bytes == nullptr ? std::string() : std::string(bytes, static_cast<std::size_t>(size));
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }

 private:
  sqlite3* connection_;
  sqlite3_stmt* statement_ = nullptr;
  int status_;
};

Result<CaptureRecord, DbError> read_record(const Statement& row) {
  for (const int column : {0, 1, 2, 3, 5}) {
    if (row.type(column) != SQLITE_TEXT) {
      return err(DbError{DbError::Kind::Sqlite, "invalid column type in captures"});
    }
  }
  if ((row.type(4) != SQLITE_TEXT && row.type(4) != SQLITE_NULL) || row.type(6) != SQLITE_INTEGER) {
    return err(DbError{DbError::Kind::Sqlite, "invalid column type in captures"});
  }
  CaptureRecord record{row.text(0), row.text(1), row.text(2), row.text(3), std::nullopt, row.text(5),
                       row.integer(6)};
  if (row.type(4) == SQLITE_TEXT) record.a11y_text = row.text(4);
  return record;
}

// Creates every missing folder of `folder` for the user only: the database holds what was on the user's screen.
bool create_private_folders(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.empty() || std::filesystem::is_directory(folder, error)) return true;
  if (folder.has_parent_path() && folder.parent_path() != folder && !create_private_folders(folder.parent_path())) {
    return false;
  }
  return ::mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && std::filesystem::is_directory(folder, error));
}

// Narrows the database's own folder to the user when it already exists with wider modes (created by hand or by
// an older build); the folders above it are left as they are.
void narrow_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0) ::fchmod(fd, 0700);
  ::close(fd);
}

// Creates the file for the user only, or narrows an existing one; SQLite gives its journal files the same mode. A
// link, FIFO, folder or hard link in its place is refused: the database holds what was on the user's screen, and
// must neither land outside the data folder nor change another file's mode.
Result<void, DbError> make_private_file(const std::filesystem::path& path) {
  auto file = open_owned_file(path, O_RDWR | O_CREAT);
  if (!file) return err(DbError{DbError::Kind::InvalidPath, fmt::format("{}: {}", path.string(), file.error().message())});
  struct stat info {};
  if (::fstat(file->get(), &info) == 0 && (info.st_mode & 077) != 0) ::fchmod(file->get(), kUserOnlyMode);
  return {};
}

// SQLite's answers that the file holds no usable database, as opposed to a full disk or a busy file.
bool is_unusable_database(sqlite3* connection) {
  const int code = sqlite3_errcode(connection);
  return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// One object of a database's layout: its type, name, table and the statement that made it. SQLite's own objects
// (the index of a primary key, the statistics of ANALYZE) follow from the others and are left out.
using SchemaObject = std::tuple<std::string, std::string, std::string, std::string>;

Result<std::set<SchemaObject>, DbError> layout_of(sqlite3* connection) {
  Statement objects(connection,
                    "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
  std::set<SchemaObject> layout;
  while (objects.step()) layout.emplace(objects.text(0), objects.text(1), objects.text(2), objects.text(3));
  if (!objects.ok()) return err(objects.error());
  return layout;
}

// The first object in the file that the schema would not have made (another table under our table's name, a view,
// a trigger, an index of someone else's), as "<type> <name>"; none when every object is one the schema makes in an
// empty database. A view or another table under our name fails every statement, and a trigger runs statements of
// its own on our writes (one could keep screen text past the retention).
Result<std::optional<std::string>, DbError> foreign_object(sqlite3* connection) {
  sqlite3* empty = nullptr;
  if (sqlite3_open(":memory:", &empty) != SQLITE_OK) {
    sqlite3_close(empty);
    return err(DbError{DbError::Kind::Sqlite, sqlite3_errstr(SQLITE_NOMEM)});
  }
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(empty, sqlite3_close);
  if (sqlite3_exec(empty, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return err(sqlite_error(empty));
  const auto ours = layout_of(empty);
  if (!ours) return err(ours.error());
  const auto found = layout_of(connection);
  if (!found) return err(found.error());
  for (const auto& object : *found) {
    if (!ours->contains(object)) return std::optional(std::get<0>(object) + " " + std::get<1>(object));
  }
  return std::optional<std::string>();
}

// Renames `from` to `to` unless something is already there; a link is moved as the link, never followed.
bool rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// Moves what stands at `path` to "<name>.unusable-<8 hex digits>" beside it, with its write-ahead log and index,
// whose pages belong to it and must not be replayed into the new database. Answers the new name.
std::optional<std::filesystem::path> set_aside(const std::filesystem::path& path) {
  auto aside = path;
  aside += ".unusable-" + new_uuid_v4().substr(0, 8);
  if (!rename_without_replacing(path, aside)) return std::nullopt;
  for (const char* suffix : {"-wal", "-shm"}) {
    auto sibling = path;
    sibling += suffix;
    auto moved = aside;
    moved += suffix;
    (void)rename_without_replacing(sibling, moved);
  }
  return aside;
}

}  // namespace

std::string DbError::text() const {
  if (kind == Kind::Sqlite) return "sqlite: " + message;
  return message.empty() ? "invalid path" : "invalid path: " + message;
}

nlohmann::ordered_json to_json(const CaptureRecord& record) {
  nlohmann::ordered_json out;
  out["id"] = record.id;
  out["bundle_id"] = record.bundle_id;
  out["app_name"] = record.app_name;
  out["window_title"] = record.window_title;
  out["a11y_text"] = record.a11y_text ? nlohmann::ordered_json(*record.a11y_text) : nlohmann::ordered_json(nullptr);
  out["phash"] = record.phash;
  out["created_at_ms"] = record.created_at_ms;
  return out;
}

Result<std::shared_ptr<CaptureDb>, DbError> CaptureDb::open(const std::filesystem::path& path, Clock& clock) {
  if (path.has_parent_path() && !create_private_folders(path.parent_path())) {
    return err(DbError{DbError::Kind::InvalidPath, {}});
  }
  if (path.has_parent_path()) narrow_folder(path.parent_path());
  auto connection = connect(path);
  if (!connection) {
    if (!is_locked(connection.error())) return err(std::move(connection).error());
    log::warn(kDbLogTarget, "the capture database is locked by another program; opening it when it is next used",
              {{"error", connection.error().text()}});
    return std::shared_ptr<CaptureDb>(new CaptureDb(Connection(nullptr, sqlite3_close), path, clock));
  }
  return std::shared_ptr<CaptureDb>(new CaptureDb(std::move(connection).value(), path, clock));
}

Result<CaptureDb::Connection, DbError> CaptureDb::connect(const std::filesystem::path& path) {
  auto opened = open_file(path);
  if (opened) return std::move(opened).value();
  if (!opened.error().unusable_file) return err(std::move(opened.error().error));
  const auto aside = set_aside(path);
  if (!aside) return err(std::move(opened.error().error));
  log::warn(kDbLogTarget, "the capture database could not be used; kept it aside and started a new one",
            {{"error", opened.error().error.text()}, {"kept_as", aside->string()}});
  auto fresh = open_file(path);
  if (!fresh) return err(std::move(fresh.error().error));
  return std::move(fresh).value();
}

Result<CaptureDb::Connection, CaptureDb::OpenFailure> CaptureDb::open_file(const std::filesystem::path& path) {
  // Whatever could not open the file itself makes it unusable; a missing file in a folder we may not write
  // fails to move aside as well, and keeps its own error.
  if (auto made = make_private_file(path); !made) return err(OpenFailure{std::move(made.error()), true});
  // SQLite's no-follow check refuses a link anywhere on the path, so it gets the folder with its links resolved
  // (a home folder reached through a link is common); the file's own name is what it must not follow.
  std::error_code resolving;
  const auto folder = std::filesystem::canonical(path.has_parent_path() ? path.parent_path() : ".", resolving);
  if (resolving) return err(OpenFailure{DbError{DbError::Kind::InvalidPath, resolving.message()}});
  const auto resolved = folder / path.filename();
  sqlite3* raw = nullptr;
  constexpr int kFlags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
  const int opened = sqlite3_open_v2(resolved.c_str(), &raw, kFlags, nullptr);
  Connection connection(raw, sqlite3_close);
  if (connection == nullptr) return err(OpenFailure{DbError{DbError::Kind::Sqlite, sqlite3_errstr(SQLITE_NOMEM)}});
  const auto failure = [&connection](DbError error) {
    return OpenFailure{std::move(error), is_unusable_database(connection.get())};
  };
  if (opened != SQLITE_OK) return err(failure(sqlite_error(connection.get())));
  if (sqlite3_exec(connection.get(), kPragmas, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return err(failure(sqlite_error(connection.get())));
  }
  auto foreign = foreign_object(connection.get());
  if (!foreign) return err(failure(std::move(foreign).error()));
  if (*foreign) {
    return err(OpenFailure{
        DbError{DbError::Kind::InvalidPath, fmt::format("{}: holds what this program did not make ({})",
                                                        path.string(), **foreign)},
        true});
  }
  if (sqlite3_exec(connection.get(), kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return err(failure(sqlite_error(connection.get())));
  }
  return connection;
}

CaptureDb::CaptureDb(Connection connection, std::filesystem::path path, Clock& clock)
    : path_(std::move(path)), clock_(clock), connection_(std::move(connection)) {}

std::int64_t CaptureDb::now_ms() const {
  const auto since_epoch = clock_.wall_now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

Result<void, DbError> CaptureDb::use(std::chrono::milliseconds lock_wait,
                                     const std::function<Result<void, DbError>(sqlite3*)>& attempt) {
  const auto deadline = clock_.now() + lock_wait;
  for (;;) {
    auto result = attempt_once(attempt);
    if (result || !is_locked(result.error())) return result;
    const auto left = deadline - clock_.now();
    if (left <= std::chrono::steady_clock::duration::zero()) return result;
    // Slept with the mutex let go: the other users of the store are not held up by this one's wait.
    clock_.sleep_for(std::min<std::chrono::steady_clock::duration>(kLockRetryStep, left));
  }
}

Result<void, DbError> CaptureDb::attempt_once(const std::function<Result<void, DbError>(sqlite3*)>& attempt) {
  std::lock_guard lock(mutex_);
  if (!connection_) {
    auto connection = connect(path_);
    if (!connection) return err(std::move(connection).error());
    connection_ = std::move(connection).value();
    log::info(kDbLogTarget, "the capture database is open");
  }
  return attempt(connection_.get());
}

Result<void, DbError> CaptureDb::migrate() {
  return use(kCommandLockWait, [](sqlite3* connection) -> Result<void, DbError> {
    if (sqlite3_exec(connection, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return err(sqlite_error(connection));
    return {};
  });
}

Result<CaptureRecord, DbError> CaptureDb::insert_capture(const std::string& bundle_id, const std::string& app_name,
                                                         const std::string& window_title,
                                                         const std::optional<std::string>& a11y_text,
                                                         std::uint64_t phash, std::chrono::milliseconds lock_wait) {
  CaptureRecord record{new_uuid_v4(), bundle_id, app_name, window_title, a11y_text, format_phash(phash), now_ms()};
  auto inserted = use(lock_wait, [&record](sqlite3* connection) {
    return write_with_room(connection, [&]() -> Result<void, DbError> {
      Statement insert(connection, kInsert);
      insert.bind(1, record.id);
      insert.bind(2, record.bundle_id);
      insert.bind(3, record.app_name);
      insert.bind(4, record.window_title);
      insert.bind(5, record.a11y_text);
      insert.bind(6, record.phash);
      insert.bind(7, record.created_at_ms);
      insert.step();
      if (!insert.ok()) return err(insert.error());
      return {};
    });
  });
  if (!inserted) return err(std::move(inserted).error());
  if (auto pruned = prune_older_than(kRetentionHours, lock_wait); !pruned) return err(pruned.error());
  return record;
}

Result<std::uint64_t, DbError> CaptureDb::prune_older_than(std::uint64_t hours, std::chrono::milliseconds lock_wait) {
  const auto cutoff = now_ms() - hours_to_ms(hours);
  std::uint64_t deleted = 0;
  auto pruned = use(lock_wait, [&](sqlite3* connection) {
    return write_with_room(connection, [&]() -> Result<void, DbError> {
      Statement prune(connection, kPrune);
      prune.bind(1, cutoff);
      prune.step();
      if (!prune.ok()) return err(prune.error());
      deleted = static_cast<std::uint64_t>(sqlite3_changes64(connection));
      return {};
    });
  });
  if (!pruned) return err(std::move(pruned).error());
  return deleted;
}

Result<bool, DbError> CaptureDb::has_recent_duplicate(std::uint64_t phash, std::uint64_t window_ms,
                                                      std::chrono::milliseconds lock_wait) {
  const auto cutoff = now_ms() - clamp_to_int64(window_ms);
  bool found = false;
  auto scanned = use(lock_wait, [&](sqlite3* connection) -> Result<void, DbError> {
    Statement scan(connection, kRecentHashes);
    scan.bind(1, cutoff);
    while (scan.step()) {
      const auto stored = parse_phash(scan.text(0));
      if (stored && hash_distance(*stored, phash) <= kDuplicateMaxDistance) {
        found = true;
        return {};
      }
    }
    if (!scan.ok()) return err(scan.error());
    return {};
  });
  if (!scanned) return err(std::move(scanned).error());
  return found;
}

Result<std::vector<CaptureRecord>, DbError> CaptureDb::list_recent(std::uint64_t limit) {
  // Rows stay in the file past the retention while nothing is inserted (capture paused, no permission); they
  // must not come back as current context.
  const auto cutoff = now_ms() - hours_to_ms(kRetentionHours);
  std::vector<CaptureRecord> records;
  auto listed = use(kCommandLockWait, [&](sqlite3* connection) -> Result<void, DbError> {
    records.clear();
    Statement list(connection, kListRecent);
    list.bind(1, cutoff);
    list.bind(2, clamp_to_int64(limit));
    while (list.step()) {
      auto record = read_record(list);
      if (!record) return err(record.error());
      records.push_back(std::move(record).value());
    }
    if (!list.ok()) return err(list.error());
    return {};
  });
  if (!listed) return err(std::move(listed).error());
  return records;
}

Result<std::uint64_t, DbError> CaptureDb::count() {
  std::int64_t rows = 0;
  auto counted = use(kCommandLockWait, [&rows](sqlite3* connection) -> Result<void, DbError> {
    Statement query(connection, kCount);
    if (!query.step()) return err(query.ok() ? DbError{DbError::Kind::Sqlite, "no count row"} : query.error());
    rows = query.integer(0);
    return {};
  });
  if (!counted) return err(std::move(counted).error());
  return rows < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(rows);
}

}  // namespace voro::context
