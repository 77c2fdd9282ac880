#include "client/session_sign_out_owed.h"

#include <fcntl.h>

#include <mutex>
#include <optional>
#include <system_error>

#include "base/atomic_file.h"
#include "base/log.h"

namespace voro::client {
namespace {

constexpr std::string_view kSessionSignOutOwedLogTarget = "voro_desktop_lib::session";
// What the file says: only that a sign-out is owed.
constexpr std::string_view kOwedText = "sign-out owed\n";

std::mutex owed_mutex;
bool owed = false;                          // guarded by owed_mutex
bool kept_on_disk = true;                   // guarded by owed_mutex: the file says what `owed` says
// guarded by owed_mutex. The session writes' thread reads it and may still run while the process exits: it is never
// destroyed, so the exit's destructors free nothing that thread reads (the others need no destructor).
std::optional<std::filesystem::path>& kept = *new std::optional<std::filesystem::path>;

// What stands where the file is kept: nothing, the file as one of ours, or something we cannot tell about
// (unreadable, a link or a folder in its place), which counts as owed: starting signed out is the safe side of the
// doubt.
enum class OwedOnDisk { Nothing, Ours, Doubtful };

OwedOnDisk what_stands_at(const std::filesystem::path& file) {
  auto opened = open_owned_file(file, O_RDONLY);
  if (opened) return OwedOnDisk::Ours;
  if (opened.error() == std::make_error_code(std::errc::no_such_file_or_directory)) return OwedOnDisk::Nothing;
  return OwedOnDisk::Doubtful;
}

// A folder in the file's place would stay there (a sign-out could neither be kept nor settled), so every start
// would be a signed-out one: it goes aside, kept for whoever put it there.
void set_aside_a_folder(const std::filesystem::path& file) {
  std::error_code checking;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(file, checking))) return;
  auto aside = move_aside_as_unusable(file);
  if (!aside) {
    log::warn(kSessionSignOutOwedLogTarget,
              "a folder stands where the owed sign-out is kept and could not be set aside",
              {{"error", aside.error().message()}});
    return;
  }
  log::warn(kSessionSignOutOwedLogTarget, "a folder stood where the owed sign-out is kept; kept it aside",
            {{"kept_as", aside->string()}});
}

}  // namespace

void keep_owed_sign_out_in(std::filesystem::path file) {
  if (file.empty()) {
    std::lock_guard lock(owed_mutex);
    kept.reset();
    return;
  }
  remove_interrupted_writes(file);
  const OwedOnDisk found = what_stands_at(file);
  if (found == OwedOnDisk::Doubtful) set_aside_a_folder(file);
  std::lock_guard lock(owed_mutex);
  kept = std::move(file);
  owed = owed || found != OwedOnDisk::Nothing;
  // Owed out of doubt, the next sign-out's file is written anew.
  kept_on_disk = found != OwedOnDisk::Doubtful;
}

bool sign_out_owed() {
  std::lock_guard lock(owed_mutex);
  return owed;
}

bool owe_sign_out() {
  std::lock_guard lock(owed_mutex);
  const bool before = owed;
  owed = true;
  if (!kept || (before && kept_on_disk)) return before;
  auto written = write_file_atomically(*kept, kOwedText, kUserOnlyMode);
  kept_on_disk = written.ok();
  if (!written) {
    log::warn(kSessionSignOutOwedLogTarget,
              "could not keep the owed sign-out in the data folder; it holds for this run only",
              {{"error", written.error().message()}});
  }
  return before;
}

bool owed_sign_out_kept() {
  std::lock_guard lock(owed_mutex);
  return !owed || kept_on_disk;
}

void sign_out_paid() {
  std::lock_guard lock(owed_mutex);
  owed = false;
  kept_on_disk = true;
  if (!kept) return;
  std::error_code failure;
  if (!std::filesystem::remove(*kept, failure) && failure) {
    log::warn(kSessionSignOutOwedLogTarget, "could not remove the owed sign-out from the data folder",
              {{"error", failure.message()}});
  }
}

}  // namespace voro::client
