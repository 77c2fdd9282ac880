#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "context/db.h"
#include "context/text_hash.h"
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

class CaptureDbTest : public ::testing::Test {
 protected:
  std::shared_ptr<CaptureDb> open_db() {
    auto db = CaptureDb::open(path_, clock_);
    EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error().text());
    return db.ok() ? db.value() : nullptr;
  }
  CaptureRecord insert(CaptureDb& db, std::uint64_t phash, std::optional<std::string> text = "some window text") {
    auto record = db.insert_capture("com.example.mail", "Mail", "Inbox", text, phash);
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

TEST_F(CaptureDbTest, OpenFailures) {
  // A file where a folder should be.
  std::ofstream(dir_.path() / "a").close();
  auto blocked = CaptureDb::open(path_, clock_);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().text(), "invalid path");

  // A file that is not a database is reported and left as it was.
  const auto corrupt = dir_.path() / "corrupt.db";
  const std::string garbage(4096, 'x');
  ASSERT_TRUE(write_file_atomically(corrupt, garbage).ok());
  auto opened = CaptureDb::open(corrupt, clock_);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().text(), "sqlite: file is not a database");
  EXPECT_EQ(read_file(corrupt).value(), garbage);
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
  ASSERT_TRUE(db->insert_capture("b", "n", with_nul, large, 1).ok());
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
  EXPECT_FALSE(db->has_recent_duplicate(0, 60'000).value());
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
  EXPECT_EQ(db->prune_older_than(3).value(), 0U);
  EXPECT_EQ(db->prune_older_than(1).value(), 2U);
  EXPECT_EQ(db->prune_older_than(UINT64_MAX).value(), 0U);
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
  EXPECT_TRUE(db->has_recent_duplicate(stored, 60'000).value());
  EXPECT_TRUE(db->has_recent_duplicate(stored ^ 0x1fULL, 60'000).value());   // 5 bits
  EXPECT_FALSE(db->has_recent_duplicate(stored ^ 0x3fULL, 60'000).value());  // 6 bits
  clock_.advance(milliseconds(60'001));
  EXPECT_FALSE(db->has_recent_duplicate(stored, 60'000).value());
  EXPECT_TRUE(db->has_recent_duplicate(stored, UINT64_MAX).value());
}

TEST_F(CaptureDbTest, UnreadableStoredHashesNeverMatch) {
  auto db = open_db();
  exec_raw(path_, "INSERT INTO captures VALUES ('x', 'b', 'n', 't', NULL, 'zz', " + std::to_string(now_ms()) + ")");
  exec_raw(path_, "INSERT INTO captures VALUES ('y', 'b', 'n', 't', NULL, '', " + std::to_string(now_ms()) + ")");
  EXPECT_FALSE(db->has_recent_duplicate(0, 60'000).value());
  insert(*db, 0);
  EXPECT_TRUE(db->has_recent_duplicate(0, 60'000).value());
}

TEST_F(CaptureDbTest, ARowOfTheWrongTypeFailsTheListing) {
  auto db = open_db();
  exec_raw(path_, "INSERT INTO captures VALUES ('x', 'b', 'n', 't', NULL, '00', 'not a time')");
  // Text compares above every integer, so the row is inside the retention window.
  auto listed = db->list_recent(5);
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error().text(), "sqlite: invalid column type in captures");
}

TEST_F(CaptureDbTest, LockedDatabaseFailsWritesWithoutLosingRows) {
  auto db = open_db();
  insert(*db, 1);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  auto blocked = db->insert_capture("b", "n", "t", "text", 2);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().text(), "sqlite: database is locked");
  EXPECT_EQ(db->list_recent(5).value().size(), 1U);  // readers are not blocked

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  insert(*db, 3);
  EXPECT_EQ(db->count().value(), 2U);
}

}  // namespace
}  // namespace voro::context
