#pragma once
// Files we own are written to a temporary sibling and renamed into place, so a crash never leaves a
// half-written file behind.

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace voro {

// Creates missing parent folders, writes `bytes` to a sibling and renames it over `path`.
// `mode` is the new file's permission bits (before the umask).
Result<void, std::error_code> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                    unsigned mode = 0666);

// The whole file as bytes; an error when it cannot be read.
Result<std::string, std::error_code> read_file(const std::filesystem::path& path);

}  // namespace voro
