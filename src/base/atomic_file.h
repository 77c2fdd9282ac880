#pragma once
// Files we own are written to a temporary sibling and renamed into place, so a crash never leaves a
// half-written file behind; and read back only as regular files of bounded size, so that something else put in
// their place (a FIFO, a link to a device or to another file, a huge file) reads as damaged instead of hanging,
// exhausting memory or passing another file's content off as ours.

#include <cstddef>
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

// The largest state file (preferences, updater, onboarding) read back.
inline constexpr std::size_t kStateFileLimit = 1024 * 1024;

// One of our own files, read whole: an error when it cannot be read, is a symbolic link or anything else but a
// regular file, or holds more than `limit` bytes. Never blocks on what is in the file's place.
Result<std::string, std::error_code> read_owned_file(const std::filesystem::path& path,
                                                     std::size_t limit = kStateFileLimit);

// Removes the temporary siblings that writes of `path` interrupted by a crash or a kill left behind. Call it at
// start, before this process writes `path`.
void remove_interrupted_writes(const std::filesystem::path& path);

}  // namespace voro
