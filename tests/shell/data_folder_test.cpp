// Every file the program opens in its data folder, with something else put in its place: a link to a file outside,
// a dangling link, a FIFO, a folder, a file it may not read, a second name of a file outside. No call blocks (a
// FIFO has no other end here), nothing outside the folder is created or changed, and where a feature needs the
// file its error says why. And a disk that fills part-way through a write leaves every file as it was.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "actions/audit_log.h"
#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/device_id.h"
#include "base/log_file.h"
#include "context/db.h"
#include "services/app_prefs.h"
#include "services/state_file.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"

namespace voro {
namespace {

namespace fs = std::filesystem;

enum class Stand { kLinkToFile, kDanglingLink, kFifo, kFolder, kUnreadable, kHardLink };

// What the user is told when a feature needs the file, for each thing in its place.
std::string expected_reason(Stand stand) {
  switch (stand) {
    case Stand::kLinkToFile:
    case Stand::kDanglingLink: return "Is a link, which is not followed";
    case Stand::kFifo: return "Is not a regular file";
    case Stand::kFolder: return "Is a directory";
    case Stand::kUnreadable: return "Permission denied";
    case Stand::kHardLink: return "Has other hard links, which are not followed";
  }
  return {};
}

// One file and what uses it: the use answers the error the user gets, or nothing.
struct OwnedFile {
  const char* name;
  std::function<fs::path()> path;
  std::function<std::string()> use;
  // The feature cannot do without the file, so its use fails and says why; the others go on without it (state
  // files with their defaults, the device id with a fresh one, the capture database with a new one beside what
  // stood in its place).
  bool needs_file;
};

std::string log_write() {
  log::LogFileWriter writer;
  ::testing::internal::CaptureStderr();
  const auto written = writer.write("a record\n");
  const std::string shown = ::testing::internal::GetCapturedStderr();
  if (written) return {};
  // The record is not lost: it goes to standard error after the reason.
  EXPECT_NE(shown.find("; log records go to standard error\na record\n"), std::string::npos) << shown;
  return shown;
}

std::string audit_append() {
  auto log = actions::AuditLog::open(actions::AuditLog::default_path());
  return log ? std::string() : log.error().text();
}

std::string capture_db_open() {
  auto db = context::CaptureDb::open(context_db_path());
  if (!db) return db.error().text();
  EXPECT_TRUE((*db)->count());
  return {};
}

std::string preferences_load_and_save() {
  const auto path = app_support_path(services::kPreferencesFileName);
  const auto loaded = services::load_preferences(path);
  EXPECT_EQ(services::format_preferences(loaded), services::format_preferences(services::AppPreferences{}));
  (void)services::write_state_file(path, "{}");
  return {};
}

std::string device_id_read() {
  EXPECT_FALSE(device_id().empty());
  return {};
}

const OwnedFile kFiles[] = {
    {"voro.log", [] { return app_support_path("voro.log"); }, log_write, true},
    {"audit.jsonl", [] { return app_support_path("audit.jsonl"); }, audit_append, true},
    {"context.db", [] { return context_db_path(); }, capture_db_open, false},
    {"preferences.json", [] { return app_support_path(services::kPreferencesFileName); }, preferences_load_and_save,
     false},
    {"device_id", [] { return app_support_path(kDeviceIdFileName); }, device_id_read, false},
};

constexpr Stand kStands[] = {Stand::kLinkToFile, Stand::kDanglingLink, Stand::kFifo, Stand::kFolder,
                             Stand::kUnreadable, Stand::kHardLink};

struct Snapshot {
  std::string content;
  unsigned mode = 0;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {read_file(path).value_or(""), static_cast<unsigned>(info.st_mode & 07777)};
}

TEST(DataFolder, WhatStandsInAFilesPlaceIsRefusedWithoutBlockingOrReachingOutside) {
  for (const OwnedFile& file : kFiles) {
    for (const Stand stand : kStands) {
      SCOPED_TRACE(std::string(file.name) + " as kind " + std::to_string(static_cast<int>(stand)));
      testing::TempDir home;
      const testing::ScopedEnv data{"XDG_DATA_HOME", (home.path() / "data").string()};
      const fs::path outside = home.path() / "outside";
      fs::create_directories(outside);
      const fs::path target = outside / "target";
      std::ofstream(target) << "the user's own file";
      fs::permissions(target, fs::perms(0644));
      const Snapshot before = snapshot(target);

      const fs::path path = file.path();
      fs::create_directories(path.parent_path());
      switch (stand) {
        case Stand::kLinkToFile: fs::create_symlink(target, path); break;
        case Stand::kDanglingLink: fs::create_symlink(outside / "missing", path); break;
        case Stand::kFifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
        case Stand::kFolder: fs::create_directory(path); break;
        case Stand::kUnreadable:
          std::ofstream(path).close();  // empty, which every one of these files may be
          fs::permissions(path, fs::perms::none);
          break;
        case Stand::kHardLink: fs::create_hard_link(target, path); break;
      }

      const std::string error = file.use();
      // The superuser reads a file whatever its mode: for it an unreadable file is an ordinary one.
      const bool refused = stand != Stand::kUnreadable || ::geteuid() != 0;
      if (file.needs_file && refused) {
        EXPECT_NE(error.find(path.string() + ": " + expected_reason(stand)), std::string::npos) << error;
      } else {
        EXPECT_EQ(error, "");
      }
      EXPECT_TRUE(snapshot(target) == before);
      EXPECT_FALSE(fs::exists(outside / "missing"));
      EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    }
  }
}

// A disk that fills part-way through a write: the record that did not fit leaves nothing behind, a state file
// keeps its last whole content, and once there is room the next record is whole.
TEST(DataFolder, ADiskThatFillsDuringAWriteLeavesEveryFileWhole) {
  testing::TempDir home;
  const testing::ScopedEnv data{"XDG_DATA_HOME", (home.path() / "data").string()};
  auto audit = actions::AuditLog::open(actions::AuditLog::default_path());
  ASSERT_TRUE(audit);
  ASSERT_TRUE(audit->append({"t", "wait", "kept", true, "done"}));
  log::LogFileWriter log_file;
  ASSERT_TRUE(log_file.write("kept\n"));
  const auto preferences = app_support_path(services::kPreferencesFileName);
  ASSERT_TRUE(services::write_state_file(preferences, R"({"kept":true})"));
  const std::string large(8000, 'x');
  const auto folder_before = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(preferences.parent_path())) {
      files[entry.path().filename().string()] = read_file(entry.path()).value_or("");
    }
    return files;
  };
  const auto before = folder_before();
  testing::on_full_disk(4096, [&] {
    EXPECT_FALSE(audit->append({"t", "wait", large, true, "done"}));
    // The record goes to standard error instead; a capture of it would be a file under the same limit.
    const int saved_stderr = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDERR_FILENO);
    EXPECT_FALSE(log_file.write(large + "\n"));
    ::dup2(saved_stderr, STDERR_FILENO);
    ::close(null);
    ::close(saved_stderr);
    EXPECT_FALSE(services::write_state_file(preferences, "{\"large\":\"" + large + "\"}"));
  });
  EXPECT_EQ(folder_before(), before);

  ASSERT_TRUE(audit->append({"t", "wait", "after", true, "done"}));
  ASSERT_TRUE(log_file.write("after\n"));
  EXPECT_EQ(read_file(app_support_path("voro.log")).value(), "kept\nafter\n");
  const std::string audited = read_file(audit->path()).value();
  EXPECT_EQ(std::count(audited.begin(), audited.end(), '\n'), 2);
  EXPECT_NE(audited.find(R"("summary":"after")"), std::string::npos);
}

}  // namespace
}  // namespace voro
