#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "context/db.h"
#include "context/text_hash.h"
#include "other_writer.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"

namespace voro::context {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777U;
}

// Runs SQL on a second connection, as another process or an older file would.
void exec_raw(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* connection = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &connection), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(connection);
  sqlite3_close(connection);
}

// The objects of the database at `path` as "<type> <name>", sorted.
std::vector<std::string> objects_in(const std::filesystem::path& path) {
  sqlite3* connection = nullptr;
  std::vector<std::string> objects;
  if (sqlite3_open(path.c_str(), &connection) == SQLITE_OK) {
    sqlite3_exec(
        connection, "SELECT type || ' ' || name FROM sqlite_master ORDER BY 1",
        [](void* out, int, char** row, char**) {
          static_cast<std::vector<std::string>*>(out)->emplace_back(row[0]);
          return 0;
        },
        &objects, nullptr);
  }
  sqlite3_close(connection);
  return objects;
}

class CaptureDbTest : public ::testing::Test {
 protected:
  std::shared_ptr<CaptureDb> open_db() {
    auto db = CaptureDb::open(path_, clock_);
    EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error().text());
    return db.ok() ? db.value() : nullptr;
  }
  CaptureRecord insert(CaptureDb& db, std::uint64_t phash, std::optional<std::string> text = "some window text") {
    auto record = db.insert_capture("com.example.mail", "Mail", "Inbox", text, phash, kBackgroundLockWait);
    EXPECT_TRUE(record.ok()) << (record.ok() ? "" : record.error().text());
    return record.ok() ? record.value() : CaptureRecord{};
  }
  std::int64_t now_ms() const {
    return std::chrono::duration_cast<milliseconds>(clock_.wall_now().time_since_epoch()).count();
  }

  testing::TempDir dir_;
  std::filesystem::path path_ = dir_.path() / "a" / "b" / "context.db";
  ManualClock clock_;
};

TEST_F(CaptureDbTest, OpenCreatesPrivateFoldersAndFileAndReopenKeepsRows) {
  {
    auto db = open_db();
    ASSERT_TRUE(db);
    insert(*db, 1);
  }
  EXPECT_EQ(mode_of(dir_.path() / "a"), 0700U);
  EXPECT_EQ(mode_of(dir_.path() / "a" / "b"), 0700U);
  EXPECT_EQ(mode_of(path_), 0600U);

  auto db = open_db();
  ASSERT_TRUE(db);
  insert(*db, 2);
  EXPECT_EQ(mode_of(path_.string() + "-wal"), 0600U);
  EXPECT_EQ(db->count().value(), 2U);
}

TEST_F(CaptureDbTest, OpenNarrowsAnExistingFolderAndFileToTheUser) {
  std::filesystem::create_directories(path_.parent_path());
  std::filesystem::permissions(dir_.path() / "a", std::filesystem::perms(0755));
  std::filesystem::permissions(path_.parent_path(), std::filesystem::perms(0755));
  std::ofstream(path_).close();
  std::filesystem::permissions(path_, std::filesystem::perms(0644));
  ASSERT_TRUE(open_db());
  EXPECT_EQ(mode_of(path_), 0600U);
  EXPECT_EQ(mode_of(path_.parent_path()), 0700U);
  EXPECT_EQ(mode_of(dir_.path() / "a"), 0755U);  // only the database's own folder
}

TEST_F(CaptureDbTest, AFolderThatCannotBeMadeFailsTheOpen) {
  std::ofstream(dir_.path() / "a").close();  // a file where a folder should be
  auto blocked = CaptureDb::open(path_, clock_);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().text(), "invalid path");
}

// What stands in the database's place and cannot be used is renamed aside as it is (a link stays a link, never
// followed), with the write-ahead log that belongs to it, and a new database takes its place. So is a database of
// another layout: a table of other columns or a view under our table's name would fail every statement, and a
// trigger of its own would copy each pruned capture elsewhere and keep the screen's text past the retention.
TEST_F(CaptureDbTest, WhatCannotBeUsedIsKeptAsideAndANewDatabaseStarts) {
  namespace fs = std::filesystem;
  enum class Stand { kNotADatabase, kDanglingLink, kLinkToFile, kFifo, kHardLink, kOtherLayout, kView, kTrigger };
  // What each database of another layout holds, as its file shows it.
  const std::map<Stand, std::string> layouts{
      {Stand::kOtherLayout, "CREATE TABLE captures (id TEXT PRIMARY KEY, body TEXT)"},
      {Stand::kView, "CREATE VIEW captures AS SELECT 1 AS id"},
      {Stand::kTrigger,
       "CREATE TRIGGER keep BEFORE DELETE ON captures BEGIN INSERT INTO kept VALUES (old.a11y_text); END"},
  };
  for (const Stand stand : {Stand::kNotADatabase, Stand::kDanglingLink, Stand::kLinkToFile, Stand::kFifo,
                            Stand::kHardLink, Stand::kOtherLayout, Stand::kView, Stand::kTrigger}) {
    SCOPED_TRACE(static_cast<int>(stand));
    testing::TempDir dir;
    const fs::path path = dir.path() / "Voro" / "context.db";
    fs::create_directories(path.parent_path());
    const fs::path outside = dir.path() / "outside";
    const std::string garbage(4096, 'x');
    ASSERT_TRUE(write_file_atomically(outside, "the user's own file").ok());
    fs::permissions(outside, fs::perms(0644));
    switch (stand) {
      case Stand::kNotADatabase: ASSERT_TRUE(write_file_atomically(path, garbage).ok()); break;
      case Stand::kDanglingLink:
        fs::create_symlink(dir.path() / "missing", path);
        ASSERT_TRUE(write_file_atomically(path.string() + "-wal", "its log").ok());
        break;
      case Stand::kLinkToFile: fs::create_symlink(outside, path); break;
      case Stand::kFifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
      case Stand::kHardLink: fs::create_hard_link(outside, path); break;
      case Stand::kOtherLayout:
      case Stand::kView: exec_raw(path, layouts.at(stand)); break;
      case Stand::kTrigger:
        ASSERT_TRUE(CaptureDb::open(path, clock_).ok());  // our own file, which then got a trigger
        exec_raw(path, "CREATE TABLE kept (a11y_text TEXT); " + layouts.at(stand));
        break;
    }

    auto db = CaptureDb::open(path, clock_);
    ASSERT_TRUE(db.ok()) << db.error().text();
    insert(**db, 1);
    EXPECT_EQ(mode_of(path), 0600U);

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("context.db.unusable-")) aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), stand == Stand::kDanglingLink ? 2U : 1U);
    std::sort(aside.begin(), aside.end());
    EXPECT_EQ(aside[0].filename().string().size(), std::string("context.db.unusable-").size() + 8);
    switch (stand) {
      case Stand::kNotADatabase: EXPECT_EQ(read_file(aside[0]).value(), garbage); break;
      case Stand::kDanglingLink:
        EXPECT_EQ(fs::read_symlink(aside[0]), dir.path() / "missing");
        EXPECT_EQ(aside[1], aside[0].string() + "-wal");
        EXPECT_EQ(read_file(aside[1]).value(), "its log");
        break;
      case Stand::kLinkToFile: EXPECT_EQ(fs::read_symlink(aside[0]), outside); break;
      case Stand::kFifo: EXPECT_TRUE(fs::is_fifo(fs::symlink_status(aside[0]))); break;
      case Stand::kHardLink: EXPECT_TRUE(fs::equivalent(aside[0], outside)); break;
      case Stand::kOtherLayout:
      case Stand::kView:
      case Stand::kTrigger:
        EXPECT_NE(read_file(aside[0]).value().find(layouts.at(stand)), std::string::npos);
        EXPECT_EQ(objects_in(path),
                  (std::vector<std::string>{"index idx_captures_created", "index idx_captures_phash",
                                            "index sqlite_autoindex_captures_1", "table captures"}));
        break;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
    EXPECT_EQ(read_file(outside).value(), "the user's own file");
    EXPECT_EQ(mode_of(outside), 0644U);
  }
}

TEST_F(CaptureDbTest, InsertReturnsTheStoredRecord) {
  auto db = open_db();
  const auto record = insert(*db, 7, std::nullopt);
  EXPECT_EQ(record.id.size(), 36U);
  EXPECT_EQ(record.phash, "0000000000000007");
  EXPECT_EQ(record.created_at_ms, now_ms());
  EXPECT_EQ(record.a11y_text, std::nullopt);
  const auto listed = db->list_recent(5).value();
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0], record);
  EXPECT_EQ(to_json(record).dump(),
            R"({"id":")" + record.id +
                R"(","bundle_id":"com.example.mail","app_name":"Mail","window_title":"Inbox","a11y_text":null,)"
                R"("phash":"0000000000000007","created_at_ms":)" +
                std::to_string(record.created_at_ms) + "}");
}

TEST_F(CaptureDbTest, TextsRoundTripByteForByte) {
  auto db = open_db();
  const std::string with_nul("title\0after", 11);
  const std::string large(1 << 20, 'w');
  ASSERT_TRUE(db->insert_capture("b", "n", with_nul, large, 1, kBackgroundLockWait).ok());
  const auto listed = db->list_recent(1).value();
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0].window_title, with_nul);
  EXPECT_EQ(listed[0].a11y_text, large);
}

TEST_F(CaptureDbTest, ListRecentIsNewestFirstAndLimited) {
  auto db = open_db();
  for (std::uint64_t i = 1; i <= 3; ++i) {
    insert(*db, i);
    clock_.advance(milliseconds(10));
  }
  EXPECT_TRUE(db->list_recent(0).value().empty());
  const auto two = db->list_recent(2).value();
  ASSERT_EQ(two.size(), 2U);
  EXPECT_EQ(two[0].phash, format_phash(3));
  EXPECT_EQ(two[1].phash, format_phash(2));
  EXPECT_EQ(db->list_recent(UINT64_MAX).value().size(), 3U);
  EXPECT_EQ(db->count().value(), 3U);
}

TEST_F(CaptureDbTest, EmptyTable) {
  auto db = open_db();
  EXPECT_TRUE(db->list_recent(1).value().empty());
  EXPECT_EQ(db->count().value(), 0U);
  EXPECT_FALSE(db->has_recent_duplicate(0, 60'000, kBackgroundLockWait).value());
}

TEST_F(CaptureDbTest, InsertPrunesRowsPastTheRetention) {
  auto db = open_db();
  insert(*db, 1);  // will be 24 h + 1 ms old
  clock_.advance(milliseconds(2));
  insert(*db, 2);  // will be 24 h - 1 ms old
  clock_.advance(hours(24) - milliseconds(1));
  insert(*db, 3);
  const auto rows = db->list_recent(10).value();
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[1].phash, format_phash(2));
  EXPECT_EQ(db->count().value(), 2U);
}

TEST_F(CaptureDbTest, PruneOlderThanCountsDeletedRows) {
  auto db = open_db();
  insert(*db, 1);
  insert(*db, 2);
  clock_.advance(hours(2));
  EXPECT_EQ(db->prune_older_than(3, kBackgroundLockWait).value(), 0U);
  EXPECT_EQ(db->prune_older_than(1, kBackgroundLockWait).value(), 2U);
  EXPECT_EQ(db->prune_older_than(UINT64_MAX, kBackgroundLockWait).value(), 0U);
}

TEST_F(CaptureDbTest, RowsPastTheRetentionAreNotServedWhileNothingIsInserted) {
  auto db = open_db();
  insert(*db, 1);
  clock_.advance(hours(24) + milliseconds(1));
  EXPECT_TRUE(db->list_recent(10).value().empty());
  EXPECT_EQ(db->count().value(), 1U);  // still in the file until the next insert
}

TEST_F(CaptureDbTest, RecentDuplicateWithinFiveBitsAndTheWindow) {
  auto db = open_db();
  const std::uint64_t stored = 0xf0f0f0f0f0f0f0f0ULL;
  insert(*db, stored);
  EXPECT_TRUE(db->has_recent_duplicate(stored, 60'000, kBackgroundLockWait).value());
  EXPECT_TRUE(db->has_recent_duplicate(stored ^ 0x1fULL, 60'000, kBackgroundLockWait).value());   // 5 bits
  EXPECT_FALSE(db->has_recent_duplicate(stored ^ 0x3fULL, 60'000, kBackgroundLockWait).value());  // 6 bits
  clock_.advance(milliseconds(60'001));
  EXPECT_FALSE(db->has_recent_duplicate(stored, 60'000, kBackgroundLockWait).value());
  EXPECT_TRUE(db->has_recent_duplicate(stored, UINT64_MAX, kBackgroundLockWait).value());
}

TEST_F(CaptureDbTest, UnreadableStoredHashesNeverMatch) {
  auto db = open_db();
  exec_raw(path_, "INSERT INTO captures VALUES ('x', 'b', 'n', 't', NULL, 'zz', " + std::to_string(now_ms()) + ")");
  exec_raw(path_, "INSERT INTO captures VALUES ('y', 'b', 'n', 't', NULL, '', " + std::to_string(now_ms()) + ")");
  EXPECT_FALSE(db->has_recent_duplicate(0, 60'000, kBackgroundLockWait).value());
  insert(*db, 0);
  EXPECT_TRUE(db->has_recent_duplicate(0, 60'000, kBackgroundLockWait).value());
}

TEST_F(CaptureDbTest, ARowOfTheWrongTypeFailsTheListing) {
  auto db = open_db();
  exec_raw(path_, "INSERT INTO captures VALUES ('x', 'b', 'n', 't', NULL, '00', 'not a time')");
  // Text compares above every integer, so the row is inside the retention window.
  auto listed = db->list_recent(5);
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error().text(), "sqlite: invalid column type in captures");
}

// Another program's write holds the file for a moment: a write waits it out for at most its bound (the engine's
// threads a poll round, a caller answering the page a tenth of that), and fails with SQLite's own text when the
// lock outlasts it; readers answer meanwhile, and the next write after the lock is gone is stored.
TEST(CaptureDbLockTest, AWriteWaitsOutAnotherProgramsLockForABoundedMoment) {
  struct Case {
    const char* name;
    milliseconds held_for;
    milliseconds lock_wait;
    bool stored;
  };
  for (const auto& [name, held_for, lock_wait, stored] : {
           Case{"a moment", milliseconds(300), kBackgroundLockWait, true},
           Case{"past the wait", milliseconds(5000), kBackgroundLockWait, false},
           Case{"a moment, for a caller answering the page", milliseconds(300), kCommandLockWait, false},
       }) {
    SCOPED_TRACE(name);
    testing::TempDir dir;
    const auto path = dir.path() / "context.db";
    ManualClock time;
    testing::LockReleasingClock clock(time);
    auto db = CaptureDb::open(path, clock).value();
    ASSERT_TRUE(db->insert_capture("b", "n", "t", "first", 1, lock_wait).ok());

    testing::OtherWriter writer(path);
    clock.release_after(writer, held_for);
    EXPECT_EQ(db->list_recent(5).value().size(), 1U);  // readers are not held up by a writer
    const auto start = time.now();
    auto written = db->insert_capture("b", "n", "t", "second", 2, lock_wait);
    const auto waited = time.now() - start;
    EXPECT_EQ(written.ok(), stored) << (written.ok() ? "" : written.error().text());
    if (stored) {
      EXPECT_GE(waited, held_for);
      EXPECT_LE(waited, lock_wait);
    } else {
      EXPECT_EQ(written.error().text(), "sqlite: database is locked");
      EXPECT_EQ(waited, lock_wait);
      writer.release();
      EXPECT_TRUE(db->insert_capture("b", "n", "t", "third", 3, lock_wait).ok());
    }
    EXPECT_EQ(db->count().value(), 2U);
  }
}

// A hand-moved clock whose sleeps hold until the test opens the gate, so that the test can act while a wait is
// under way.
class GatedClock final : public Clock {
 public:
  std::chrono::system_clock::time_point wall_now() const override { return time_.wall_now(); }
  std::chrono::steady_clock::time_point now() const override { return time_.now(); }
  void sleep_for(std::chrono::steady_clock::duration duration) override {
    std::unique_lock lock(mutex_);
    sleeping_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    time_.sleep_for(duration);
  }
  // True once a sleep began; false when the sleeper said it is done without one.
  bool wait_until_sleeping() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return sleeping_ || done_; });
    return sleeping_;
  }
  void done() {
    std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  ManualClock time_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool sleeping_ = false;
  bool done_ = false;
  bool open_ = false;
};

// The engine's writer waits out another program's lock without keeping the connection: the history the page asks
// for meanwhile is answered at once.
TEST(CaptureDbLockTest, ReadersAnswerWhileAWriterWaitsOnALock) {
  testing::TempDir dir;
  const auto path = dir.path() / "context.db";
  GatedClock clock;
  auto db = CaptureDb::open(path, clock).value();
  ASSERT_TRUE(db->insert_capture("b", "n", "t", "first", 1, kBackgroundLockWait).ok());
  testing::OtherWriter writer(path);

  Result<CaptureRecord, DbError> written = err(DbError{});
  std::thread engine([&] {
    written = db->insert_capture("b", "n", "t", "second", 2, kBackgroundLockWait);
    clock.done();
  });
  const bool waiting = clock.wait_until_sleeping();
  EXPECT_TRUE(waiting) << "the write did not wait for the lock";
  if (waiting) {
    EXPECT_EQ(db->list_recent(5).value().size(), 1U);
    EXPECT_EQ(db->count().value(), 1U);
  }
  writer.release();
  clock.open();
  engine.join();
  EXPECT_TRUE(written.ok()) << (written.ok() ? "" : written.error().text());
  EXPECT_EQ(db->count().value(), 2U);
}

// A file another program held locked as the store opened (here an older file in rollback mode, which the switch to
// a write-ahead log needs to itself) is not waited for on the opening thread: the store is answered at once, its
// uses fail with "database is locked" while the lock lasts, and the first use after it opens the file as an open
// does, setting aside a database of another layout.
TEST(CaptureDbLockTest, AnOpenThatMetALockOpensTheFileAtALaterUse) {
  for (const bool other_layout : {false, true}) {
    SCOPED_TRACE(other_layout ? "another layout" : "our layout");
    testing::TempDir dir;
    const auto path = dir.path() / "Voro" / "context.db";
    std::filesystem::create_directories(path.parent_path());
    exec_raw(path, other_layout ? "CREATE TABLE captures (id TEXT PRIMARY KEY, body TEXT)"
                                : "CREATE TABLE captures (id TEXT PRIMARY KEY NOT NULL, bundle_id TEXT NOT NULL, "
                                  "app_name TEXT NOT NULL, window_title TEXT NOT NULL, a11y_text TEXT, phash TEXT "
                                  "NOT NULL, created_at_ms INTEGER NOT NULL)");
    ManualClock clock;
    std::optional<testing::OtherWriter> writer(std::in_place, path);

    const auto start = clock.now();
    auto db = CaptureDb::open(path, clock);
    ASSERT_TRUE(db.ok()) << db.error().text();
    EXPECT_EQ(clock.now(), start);  // the opening thread did not wait
    auto locked = (*db)->count();
    ASSERT_FALSE(locked.ok());
    EXPECT_EQ(locked.error().text(), "sqlite: database is locked");

    writer.reset();
    ASSERT_TRUE((*db)->insert_capture("b", "n", "t", "text", 1, kBackgroundLockWait).ok());
    EXPECT_EQ((*db)->count().value(), 1U);
    std::size_t aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
      if (entry.path().filename().string().starts_with("context.db.unusable-")) ++aside;
    }
    EXPECT_EQ(aside, other_layout ? 1U : 0U);
  }
}

// Under a file-size limit (`ulimit -f`) the write-ahead log stays short, and a write the limit refuses stops
// nothing: the log is emptied, so that a write too large for the limit fails alone and the next capture is stored.
// SQLite's own log would grow to 4 MiB before it is emptied, and once refused would stay refused for the run.
TEST_F(CaptureDbTest, TheWriteAheadLogStaysShortUnderAFileSizeLimit) {
  struct Case {
    std::uintmax_t file_size_limit;
    std::uintmax_t longest_log;
  };
  for (const auto& [file_size_limit, longest_log] : {Case{1024 * 1024, 512 * 1024}, Case{128 * 1024, 128 * 1024}}) {
    SCOPED_TRACE(file_size_limit);
    testing::TempDir dir;
    const auto path = dir.path() / "context.db";
    testing::on_full_disk(file_size_limit, [&] {
      auto db = CaptureDb::open(path, clock_).value();
      std::uintmax_t log_length = 0;
      for (int i = 0; i < 100; ++i) {
        clock_.advance(hours(1));  // older rows are pruned, so the database itself stays small
        auto stored = db->insert_capture("com.example.mail", "Mail", "Inbox", "capture " + std::to_string(i),
                                         static_cast<std::uint64_t>(i), kBackgroundLockWait);
        ASSERT_TRUE(stored.ok()) << i << ": " << stored.error().text();
        log_length = std::max(log_length, std::filesystem::file_size(path.string() + "-wal"));
      }
      EXPECT_LE(log_length, longest_log);
      EXPECT_FALSE(db->insert_capture("b", "n", "t", std::string(2 * file_size_limit, 'x'), 1, kBackgroundLockWait)
                       .ok());
      auto next = db->insert_capture("b", "n", "t", "after the refused one", 2, kBackgroundLockWait);
      EXPECT_TRUE(next.ok()) << next.error().text();
    });
  }
}

// A disk that fills during an insert fails it and loses nothing: the rows already stored stay, and once there is
// room the next insert is stored.
TEST_F(CaptureDbTest, ADiskThatFillsDuringAnInsertKeepsTheStoredRows) {
  {
    auto db = open_db();
    ASSERT_TRUE(db);
    insert(*db, 1);
  }
  testing::on_full_disk(64 * 1024, [&] {
    auto db = open_db();
    ASSERT_TRUE(db);
    auto refused = db->insert_capture("b", "n", "t", std::string(256 * 1024, 'x'), 2, kBackgroundLockWait);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "sqlite: disk I/O error");
    EXPECT_EQ(db->count().value(), 1U);
  });
  auto db = open_db();
  ASSERT_TRUE(db);
  EXPECT_EQ(db->count().value(), 1U);
  insert(*db, 3);
  EXPECT_EQ(db->count().value(), 2U);
}

}  // namespace
}  // namespace voro::context
