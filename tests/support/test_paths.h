#pragma once
// Files the tests read or run, named by the build relative to the folder of the test program (voro_test_paths in
// cmake/VoroHelpers.cmake) and made whole here from where the program really is, so that the program works from
// any working directory while its compiled text is the same in every checkout.

#include <filesystem>
#include <string>

namespace voro::testing {

inline std::filesystem::path test_path(const std::filesystem::path& relative) {
  static const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  return (folder / relative).lexically_normal();
}

inline std::string test_path_text(const std::filesystem::path& relative) { return test_path(relative).string(); }

}  // namespace voro::testing
