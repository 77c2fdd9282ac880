#pragma once
// The files of the web bundle the program was built with, read from the folder the generator was given.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "support/test_paths.h"

namespace voro::webapp::testing {

// `testing::` written inside voro::webapp finds this namespace first: let it reach the shared helpers too.
using namespace ::voro::testing;

struct BundleFileOnDisk {
  std::string key;
  std::string bytes;
};

inline std::vector<BundleFileOnDisk> embedded_bundle_files() {
  const std::filesystem::path root = voro::testing::test_path(VORO_WEB_BUNDLE_DIR);
  std::vector<BundleFileOnDisk> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    std::string key = "/";
    key += item.path().lexically_relative(root).generic_string();
    files.push_back({std::move(key), read_file(item.path()).value()});
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  return files;
}

}  // namespace voro::webapp::testing
