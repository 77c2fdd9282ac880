#include "actions/audit_log.h"

#include <sys/stat.h>

#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/full_disk.h"
#include "support/temp_dir.h"

namespace voro::actions {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

std::vector<std::string> lines_of(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(AuditLog, LivesInTheApplicationSupportFolder) {
  TempDir home;
  const ScopedEnv data{"XDG_DATA_HOME", (home.path() / "data").string()};
  EXPECT_EQ(AuditLog::default_path(), home.path() / "data" / "com.voro.app" / "audit.jsonl");
}

TEST(AuditLog, WritesOneCompactLineInKeyOrderWithEveryTextEscaped) {
  TempDir dir;
  const auto log = AuditLog::open(dir.path() / "nested" / "audit.jsonl");
  ASSERT_TRUE(log);
  struct stat info {};
  ASSERT_EQ(::stat(log->path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(lines_of(log->path()).empty());

  const std::string summary{"Say \"hi\"\\\nthen\0stop", 19};
  ASSERT_TRUE(log->append({"2026-03-02T09:15:00+00:00", "wait", summary, true, "Waited 1.0s\nSent"}));
  const auto lines = lines_of(log->path());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            R"({"timestamp":"2026-03-02T09:15:00+00:00","action":"wait","summary":"Say \"hi\"\\\nthen\u0000stop",)"
            R"("confirmed":true,"result":"Waited 1.0s\nSent"})");
}

TEST(AuditLog, RecreatesAMissingFileButReportsAnUnwritableFolder) {
  TempDir dir;
  const auto log = AuditLog::open(dir.path() / "audit.jsonl");
  ASSERT_TRUE(log);
  fs::remove(log->path());
  ASSERT_TRUE(log->append({"t", "a", "s", false, "cancelled"}));
  EXPECT_EQ(lines_of(log->path()).size(), 1u);

  // A folder that cannot hold the log (here a file stands where it should be; root passes permission checks).
  const fs::path blocked = dir.path() / "blocked";
  std::ofstream{blocked} << "x";
  const auto refused = AuditLog::open(blocked / "audit.jsonl");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), AuditLogError::Kind::Io);
}

// The disk fills part-way through a record: nothing of it stays, and once there is room again the next record is
// a line of its own. A line an earlier build left cut off is ended first, so a reader skipping it loses nothing
// else.
TEST(AuditLog, ARecordIsWrittenWholeOrNotAtAll) {
  TempDir dir;
  const auto log = AuditLog::open(dir.path() / "audit.jsonl");
  ASSERT_TRUE(log);
  ASSERT_TRUE(log->append({"t", "wait", "first", true, "done"}));
  const auto size_before = fs::file_size(log->path());
  testing::on_full_disk(size_before + 100, [&] {
    const auto refused = log->append({"t", "mail_compose", "second", true, std::string(4000, 'x')});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "io: " + log->path().string() + ": File too large");
  });
  EXPECT_EQ(fs::file_size(log->path()), size_before);

  std::ofstream(log->path(), std::ios::app) << R"({"timestamp":"t","action":"wa)";  // cut off by an older build
  ASSERT_TRUE(log->append({"t", "wait", "third", true, "done"}));
  const auto lines = lines_of(log->path());
  ASSERT_EQ(lines.size(), 3u);
  std::vector<std::string> summaries;
  for (const auto& line : lines) {
    const auto entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_discarded()) summaries.push_back(entry.at("summary"));
  }
  EXPECT_EQ(summaries, (std::vector<std::string>{"first", "third"}));
}

TEST(AuditLog, ConcurrentAppendsStayWholeLines) {
  TempDir dir;
  const auto log = AuditLog::open(dir.path() / "audit.jsonl");
  ASSERT_TRUE(log);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // Long enough that a line written in pieces would show it.
      const std::string result(2000, static_cast<char>('a' + t));
      for (int i = 0; i < 200; ++i) ASSERT_TRUE(log->append({"t", "wait", std::to_string(i), true, result}));
    });
  }
  for (auto& thread : threads) thread.join();
  const auto lines = lines_of(log->path());
  ASSERT_EQ(lines.size(), 1600u);
  for (const auto& line : lines) {
    const auto entry = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(entry.is_discarded()) << line.substr(0, 80);
    const std::string result = entry.at("result");
    EXPECT_EQ(result, std::string(2000, result.front()));
  }
}

}  // namespace
}  // namespace voro::actions
