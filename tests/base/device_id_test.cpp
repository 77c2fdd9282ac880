#include "base/device_id.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace voro {
namespace {

class DeviceIdTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
};

TEST_F(DeviceIdTest, GeneratesAndPersistsALowerCaseUuid) {
  const auto id = device_id();
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(read_file(app_support_path("device_id")).value(), id);
  EXPECT_EQ(device_id(), id);
  EXPECT_EQ(std::filesystem::status(app_support_path("device_id")).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(DeviceIdTest, StoredTextIsTrimmedAndTheFileLeftAlone) {
  ASSERT_TRUE(write_file_atomically(app_support_path("device_id"), "  my-device \n").ok());
  EXPECT_EQ(device_id(), "my-device");
  EXPECT_EQ(read_file(app_support_path("device_id")).value(), "  my-device \n");
}

TEST_F(DeviceIdTest, BlankOrUnreadableFileGetsANewId) {
  ASSERT_TRUE(write_file_atomically(app_support_path("device_id"), " \n\t").ok());
  const auto replaced = device_id();
  EXPECT_EQ(replaced.size(), 36u);
  EXPECT_EQ(read_file(app_support_path("device_id")).value(), replaced);

  // A folder where the file should be: unreadable and unwritable, yet an id comes back each time.
  std::filesystem::remove(app_support_path("device_id"));
  std::filesystem::create_directories(app_support_path("device_id"));
  const auto first = device_id();
  EXPECT_EQ(first.size(), 36u);
  EXPECT_NE(device_id(), first);
}

// A damaged file is never sent as the id: it is replaced by a new one, which later calls read back.
TEST_F(DeviceIdTest, DamagedFileIsReplaced) {
  const auto path = app_support_path("device_id");
  const std::string damaged[] = {std::string(kDeviceIdFileLimit + 1, 'a'), "device-\xff\xfe"};
  for (const auto& content : damaged) {
    ASSERT_TRUE(write_file_atomically(path, content).ok());
    const auto id = device_id();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(read_file(path).value(), id);
    EXPECT_EQ(device_id(), id);
  }
  ASSERT_TRUE(write_file_atomically(path, std::string(kDeviceIdFileLimit, 'b')).ok());
  EXPECT_EQ(device_id(), std::string(kDeviceIdFileLimit, 'b'));
}

// A link in the data folder never passes another file's content off as the id: the link is replaced by a file of
// our own and what it pointed at is left as it was.
TEST_F(DeviceIdTest, LinkedFileIsNotFollowed) {
  const auto path = app_support_path("device_id");
  const auto other = dir.path() / "elsewhere.txt";
  ASSERT_TRUE(write_file_atomically(other, "someone-elses-secret").ok());
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::create_symlink(other, path);

  const auto id = device_id();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(read_file(path).value(), id);
  EXPECT_EQ(read_file(other).value(), "someone-elses-secret");
}

}  // namespace
}  // namespace voro
