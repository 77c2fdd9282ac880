#include "services/package_install.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "services/package_archive.h"
#include "services/package_builder.h"
#include "support/temp_dir.h"

namespace voro::services {
namespace {

namespace fs = std::filesystem;
using testing::PackageBuilder;

TEST(PackageArchive, EntryNamesMustStayInside) {
  EXPECT_TRUE(is_safe_entry_path("voro"));
  EXPECT_TRUE(is_safe_entry_path("./share/a..b"));
  EXPECT_FALSE(is_safe_entry_path("/etc/passwd"));
  EXPECT_FALSE(is_safe_entry_path("../voro"));
  EXPECT_FALSE(is_safe_entry_path("share/../../voro"));
}

TEST(PackageArchive, UnpacksFilesFoldersAndInnerLinks) {
  voro::testing::TempDir dir;
  const std::string archive = PackageBuilder()
                                  .program("voro", "0.1.60")
                                  .file("share/setuid", "x", 04755)
                                  .symlink("share/current", "version.txt")
                                  .symlink("lib", "share/../share")
                                  .hardlink("share/copy", "share/version.txt")
                                  .finish();
  const auto unpacked = unpack_package(archive, dir.path());
  ASSERT_TRUE(unpacked) << unpacked.error();
  EXPECT_EQ(read_file(dir.path() / "share/current").value(), "0.1.60");
  EXPECT_EQ(read_file(dir.path() / "share/copy").value(), "0.1.60");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "lib"));
  const auto exec = fs::status(dir.path() / "voro").permissions();
  EXPECT_NE(exec & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(fs::status(dir.path() / "share/setuid").permissions() & fs::perms::set_uid, fs::perms::none);
}

// Bytes that do not compress, so that cutting the archive cuts the file.
std::string noise(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t state = 2463534242u;
  for (char& c : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state);
  }
  return out;
}

TEST(PackageArchive, RefusesMaliciousAndBrokenArchives) {
  const std::string good = PackageBuilder().program("voro", "0.1.60").file("share/blob", noise(65536)).finish();
  const std::pair<const char*, std::string> cases[] = {
      {"absolute path", PackageBuilder().file("/tmp/voro-escape", "x").finish()},
      {"climbing path", PackageBuilder().file("../voro-escape", "x").finish()},
      {"absolute link", PackageBuilder().symlink("etc", "/etc").finish()},
      {"climbing link", PackageBuilder().folder("a").symlink("a/up", "../..").finish()},
      {"link chain", PackageBuilder().symlink("root", ".").symlink("out", "root/..").finish()},
      {"write through a link", PackageBuilder().symlink("sub", ".").file("sub/x", "x").finish()},
      {"climbing hard link", PackageBuilder().hardlink("h", "../../etc/passwd").finish()},
      {"device or pipe", PackageBuilder().fifo("pipe").finish()},
      {"truncated", good.substr(0, good.size() / 2)},
      {"not an archive", "plain text, not gzip"},
  };
  for (const auto& [name, archive] : cases) {
    voro::testing::TempDir parent;
    const fs::path target = parent.path() / "target";
    fs::create_directory(target);
    EXPECT_FALSE(unpack_package(archive, target)) << name;
    EXPECT_FALSE(fs::exists(parent.path() / "voro-escape")) << name;
  }
}

class PackageInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(location_.folder / "share");
    std::ofstream(location_.folder / "voro") << "old program";
    std::ofstream(location_.folder / "share/version.txt") << "0.1.59";
    std::ofstream(location_.folder / ".voro-package") << "0.1.59";
  }
  std::string installed_version() const { return read_file(location_.folder / "share/version.txt").value_or(""); }
  // Nothing but the installed folder is left beside it.
  std::size_t entries_beside() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(prefix_.path()), fs::directory_iterator()));
  }

  voro::testing::TempDir prefix_;
  InstallLocation location_{prefix_.path() / "voro", "voro"};
};

TEST_F(PackageInstallTest, SwapsTheFolderWhole) {
  std::ofstream(location_.folder / "share/stale.txt") << "from the old version";
  const auto installed = install_package(PackageBuilder().program("voro", "0.1.60").finish(), location_);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(installed_version(), "0.1.60");
  EXPECT_FALSE(fs::exists(location_.folder / "share/stale.txt"));
  EXPECT_EQ(entries_beside(), 1u);
}

TEST_F(PackageInstallTest, FailureLeavesTheInstalledProgramUntouched) {
  const std::pair<const char*, std::string> cases[] = {
      {"no program", PackageBuilder().file(".voro-package", "x").finish()},
      {"no marker", PackageBuilder().file("voro", "#!/bin/sh\n", 0755).finish()},
      {"program is a link", PackageBuilder().file(".voro-package", "x").symlink("voro", ".voro-package").finish()},
      {"malicious", PackageBuilder().program("voro", "0.1.60").file("../escape", "x").finish()},
      {"truncated", PackageBuilder().program("voro", "0.1.60").finish().substr(0, 60)},
  };
  for (const auto& [name, archive] : cases) {
    EXPECT_FALSE(install_package(archive, location_)) << name;
    EXPECT_EQ(installed_version(), "0.1.59") << name;
    EXPECT_EQ(entries_beside(), 1u) << name;
  }
}

TEST_F(PackageInstallTest, RefusesAFolderNotInstalledFromAPackage) {
  fs::remove(location_.folder / ".voro-package");
  const auto installed = install_package(PackageBuilder().program("voro", "0.1.60").finish(), location_);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "the running program was not installed from a package");
  EXPECT_EQ(installed_version(), "0.1.59");
}

}  // namespace
}  // namespace voro::services
