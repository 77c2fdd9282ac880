#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace voro {
namespace {

namespace fs = std::filesystem;

// Whatever sits where a state file should be, reading it answers at once: the bytes of a small regular file, an
// error for anything else, a link even to a small regular file, and a file with another name.
TEST(ReadOwnedFile, ReadsOnlyBoundedRegularFiles) {
  testing::TempDir dir;
  const fs::path small = dir.path() / "small.json";
  ASSERT_TRUE(write_file_atomically(small, "{}").ok());
  EXPECT_EQ(read_owned_file(small, 16).value(), "{}");
  const fs::path at_limit = dir.path() / "at-limit";
  ASSERT_TRUE(write_file_atomically(at_limit, std::string(16, 'a')).ok());
  const fs::path over_limit = dir.path() / "over-limit";
  ASSERT_TRUE(write_file_atomically(over_limit, std::string(17, 'a')).ok());
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: a blocking open would wait forever
  const fs::path to_zero = dir.path() / "zero";
  fs::create_symlink("/dev/zero", to_zero);  // would read until memory runs out
  const fs::path to_small = dir.path() / "link";
  fs::create_symlink(small, to_small);
  const fs::path folder = dir.path() / "folder";
  fs::create_directory(folder);
  const fs::path shared = dir.path() / "shared";
  fs::create_hard_link(small, shared);  // what we read could be another file's, what we write would reach it

  EXPECT_EQ(read_owned_file(at_limit, 16).value(), std::string(16, 'a'));
  EXPECT_EQ(read_owned_file(over_limit, 16).error(), std::errc::file_too_large);
  for (const fs::path& refused : {fifo, to_zero, to_small, folder, shared, small}) {
    EXPECT_FALSE(read_owned_file(refused, 16).ok()) << refused;
  }
  EXPECT_EQ(read_owned_file(shared, 16).error().message(), "Has other hard links, which are not followed");
  // A file the user picked is read as it stands, through its links and whatever other names it has.
  EXPECT_EQ(read_picked_file(shared, 16).value(), "{}");
  EXPECT_EQ(read_picked_file(to_small, 16).value(), "{}");
  EXPECT_EQ(read_owned_file(dir.path() / "missing", 16).error(), std::errc::no_such_file_or_directory);
}

TEST(RemoveInterruptedWrites, RemovesOnlyTheFilesTemporarySiblings) {
  testing::TempDir dir;
  const fs::path prefs = dir.path() / "preferences.json";
  ASSERT_TRUE(write_file_atomically(prefs, "{}").ok());
  const auto make = [&](const std::string& name) { std::ofstream(dir.path() / name) << "partial"; };
  make("preferences.json.tmp-0a1b2c3d");
  make("preferences.json.tmp-ffffffff");
  make("preferences.json.tmp-notours");      // not a name the writer gives
  make("preferences.json.tmp-0a1b2c3d4");    // one digit too many
  make("updater.json.tmp-0a1b2c3d");         // another file's
  make("notes.txt");

  remove_interrupted_writes(prefs);

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "preferences.json", "preferences.json.tmp-0a1b2c3d4",
                                            "preferences.json.tmp-notours", "updater.json.tmp-0a1b2c3d"}));
  EXPECT_EQ(read_file(prefs).value(), "{}");
}

}  // namespace
}  // namespace voro
