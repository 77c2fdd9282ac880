#pragma once
// Installing an update on Linux. The program lives in a folder of its own (the executable and its files, as the
// package holds them, with the marker file below); an update replaces that folder whole.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace voro::services {

// Every package holds this file at its root, and so does every folder installed from one: the updater only
// replaces a folder that carries it, never a development build.
inline constexpr std::string_view kPackageMarker = ".voro-package";

struct InstallLocation {
  std::filesystem::path folder;  // the installed program's folder
  std::string executable;        // the program's file name in it

  std::filesystem::path executable_path() const { return folder / executable; }
};

// Unpacks the (already verified) package into a fresh sibling of the folder, checks that it holds the program and
// the marker, and swaps the two folders in one step; the previous version is then removed. On any failure the
// installed folder is untouched and the sibling is removed.
Result<void, std::string> install_package(std::string_view archive, const InstallLocation& location);

}  // namespace voro::services
