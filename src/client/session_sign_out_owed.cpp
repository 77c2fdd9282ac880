#include "client/session_sign_out_owed.h"

#include <fcntl.h>

#include <mutex>
#include <optional>
#include <system_error>

#include "base/atomic_file.h"
#include "base/log.h"

namespace voro::client {
namespace {

constexpr std::string_view kLogTarget = "voro_desktop_lib::session";
// What the file says: only that a sign-out is owed.
constexpr std::string_view kOwedText = "sign-out owed\n";

std::mutex owed_mutex;
bool owed = false;                          // guarded by owed_mutex
std::optional<std::filesystem::path> kept;  // guarded by owed_mutex

// Whether the file is there as one of ours. A file we cannot tell about (unreadable, a link in its place) counts
// as owed: starting signed out is the safe side of the doubt.
bool file_says_owed(const std::filesystem::path& file) {
  auto opened = open_owned_file(file, O_RDONLY);
  if (opened) return true;
  return opened.error() != std::make_error_code(std::errc::no_such_file_or_directory);
}

}  // namespace

void keep_owed_sign_out_in(std::filesystem::path file) {
  if (file.empty()) {
    std::lock_guard lock(owed_mutex);
    kept.reset();
    return;
  }
  remove_interrupted_writes(file);
  const bool found = file_says_owed(file);
  std::lock_guard lock(owed_mutex);
  kept = std::move(file);
  owed = owed || found;
}

bool sign_out_owed() {
  std::lock_guard lock(owed_mutex);
  return owed;
}

void owe_sign_out() {
  std::lock_guard lock(owed_mutex);
  owed = true;
  if (!kept) return;
  if (auto written = write_file_atomically(*kept, kOwedText, kUserOnlyMode); !written) {
    log::warn(kLogTarget, "could not keep the owed sign-out in the data folder",
              {{"error", written.error().message()}});
  }
}

void sign_out_paid() {
  std::lock_guard lock(owed_mutex);
  owed = false;
  if (!kept) return;
  std::error_code failure;
  if (!std::filesystem::remove(*kept, failure) && failure) {
    log::warn(kLogTarget, "could not remove the owed sign-out from the data folder", {{"error", failure.message()}});
  }
}

}  // namespace voro::client
