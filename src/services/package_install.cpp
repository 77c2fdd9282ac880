#include "services/package_install.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <stdlib.h>

#include <cerrno>
#include <system_error>

#include "base/log.h"
#include "services/package_archive.h"

namespace voro::services {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPackageInstallLogTarget = "voro_desktop_lib::updater";

std::string os_error_text() { return std::error_code(errno, std::generic_category()).message(); }

bool is_regular(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

Result<void, std::string> fill_and_swap(std::string_view archive, const fs::path& staging,
                                        const InstallLocation& location) {
  if (auto unpacked = unpack_package(archive, staging); !unpacked) return unpacked;
  if (!is_regular(staging / location.executable) || !is_regular(staging / kPackageMarker)) {
    return err(std::string("the package does not hold the program"));
  }
  std::error_code error;
  fs::permissions(staging, fs::status(location.folder).permissions(), error);
  if (error) return err(fmt::format("could not prepare the update: {}", error.message()));
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, location.folder.c_str(), RENAME_EXCHANGE) != 0) {
    return err(fmt::format("could not replace the installed program: {}", os_error_text()));
  }
  return {};
}

}  // namespace

Result<void, std::string> install_package(std::string_view archive, const InstallLocation& location) {
  if (!is_regular(location.folder / kPackageMarker)) {
    return err(std::string("the running program was not installed from a package"));
  }
  std::string pattern = location.folder.string() + ".update-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    return err(fmt::format("could not prepare the update: {}", os_error_text()));
  }
  const fs::path staging(pattern);
  auto installed = fill_and_swap(archive, staging, location);
  // The sibling now holds either the refused package or, after the swap, the previous version.
  std::error_code error;
  fs::remove_all(staging, error);
  if (error)
    log::warn(kPackageInstallLogTarget, "could not remove the update's leftovers", {{"error", error.message()}});
  return installed;
}

}  // namespace voro::services
