#include "base/log_file.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace voro::log {
namespace {

class LogFileTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::filesystem::path log_path = dir.path() / "support" / "voro.log";
  LogFileWriter writer{[this] { return log_path; }};
};

TEST_F(LogFileTest, RotatesOnlyAboveFourMebibytes) {
  ASSERT_TRUE(write_file_atomically(log_path, std::string(kRotateAboveBytes - 1, 'a')).ok());
  ASSERT_TRUE(writer.write("b").ok());  // the file is now exactly 4 MiB: no rotation yet
  ASSERT_TRUE(writer.write("c").ok());
  EXPECT_FALSE(std::filesystem::exists(rotated_path(log_path)));
  EXPECT_EQ(std::filesystem::file_size(log_path), kRotateAboveBytes + 1);

  ASSERT_TRUE(writer.write("next\n").ok());
  EXPECT_EQ(std::filesystem::file_size(rotated_path(log_path)), kRotateAboveBytes + 1);
  EXPECT_EQ(read_file(log_path).value(), "next\n");
  EXPECT_EQ(rotated_path(log_path).filename(), "voro.log.1");
}

TEST_F(LogFileTest, RecreatesADeletedFolder) {
  ASSERT_TRUE(writer.write("one\n").ok());
  EXPECT_EQ(std::filesystem::status(log_path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::remove_all(log_path.parent_path());
  ASSERT_TRUE(writer.write("two\n").ok());
  EXPECT_EQ(read_file(log_path).value(), "two\n");
}

// The folder cannot be made (here a dangling link stands where it should be): the reason on standard error is
// why, not the missing file the open after it would report.
TEST_F(LogFileTest, AFolderThatCannotBeMadeIsTheReasonGiven) {
  std::filesystem::create_symlink(dir.path() / "missing", dir.path() / "support");
  std::error_code cause;
  std::filesystem::create_directories(log_path.parent_path(), cause);
  ASSERT_TRUE(cause);
  ::testing::internal::CaptureStderr();
  const auto written = writer.write("kept\n");
  const std::string shown = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), cause);
  EXPECT_EQ(shown, log_path.string() + ": " + cause.message() + "; log records go to standard error\nkept\n");
}

TEST_F(LogFileTest, ConcurrentWritersNeverLoseRecordsOrARotation) {
  const std::string record(1000, 'r');
  const std::string line = record + "\n";
  constexpr int kPerThread = 5000;  // 2 x 5000 x 1001 bytes: crosses the 4 MiB mark twice
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) ASSERT_TRUE(writer.write(line).ok());
    });
  }
  for (auto& thread : threads) thread.join();

  const auto current = read_file(log_path).value();
  const auto older = read_file(rotated_path(log_path)).value();
  EXPECT_EQ(current.size() % line.size(), 0u);
  EXPECT_EQ(older.size() % line.size(), 0u);
  EXPECT_GT(older.size(), kRotateAboveBytes);
  // Two rotations happened; the first generation was replaced, so the rest is accounted for exactly.
  const auto total_lines = 2u * kPerThread;
  const auto seen = (current.size() + older.size()) / line.size();
  EXPECT_EQ(total_lines - seen, (kRotateAboveBytes / line.size()) + 1);
}

}  // namespace
}  // namespace voro::log
