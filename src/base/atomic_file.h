#pragma once
// Files we own are written to a temporary sibling and renamed into place, so a crash never leaves a
// half-written file behind; and opened only as regular files, never through a link, so that something else put in
// their place (a FIFO, a link to a device or to another file, a hard link, a huge file) is refused instead of
// hanging, exhausting memory, passing another file's content off as ours or receiving what we write. They are the
// user's alone.

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/result.h"

namespace voro {

// The permission bits of the files in the data folder: what they hold is the user's alone.
inline constexpr unsigned kUserOnlyMode = 0600;

// A descriptor that closes itself.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  int get() const { return fd_; }

 private:
  int fd_;
};

// One of our own files opened with `flags` (O_RDONLY, O_WRONLY | O_APPEND | O_CREAT, ...), created with `mode`. A
// link in its place is refused, not followed, and so is anything but a regular file (a FIFO, a device, a folder),
// without blocking on it, and a file with other hard links; the errors say so in words ("Is a link, which is not
// followed", "Is not a regular file", "Has other hard links, which are not followed").
Result<FileDescriptor, std::error_code> open_owned_file(const std::filesystem::path& path, int flags,
                                                        unsigned mode = kUserOnlyMode);

// Appends `record` to a file opened with O_APPEND, whole or not at all: what a full disk cut short is cut back
// off, so no partial record is left for the next append to land on.
Result<void, std::error_code> append_whole(const FileDescriptor& file, std::string_view record);

// Creates missing parent folders, writes `bytes` to a sibling and renames it over `path`.
// `mode` is the new file's permission bits (before the umask).
Result<void, std::error_code> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                    unsigned mode = 0666);

// The whole file as bytes; an error when it cannot be read.
Result<std::string, std::error_code> read_file(const std::filesystem::path& path);

// The largest state file (preferences, updater, onboarding) read back.
inline constexpr std::size_t kStateFileLimit = 1024 * 1024;

// One of our own files, read whole through open_owned_file: an error when it cannot be read, is a link or anything
// else but a regular file, or holds more than `limit` bytes. Never blocks on what is in the file's place.
Result<std::string, std::error_code> read_owned_file(const std::filesystem::path& path,
                                                     std::size_t limit = kStateFileLimit);

// A file the user picked, read as read_owned_file reads ours, but through any link on the way: the user chose it as
// it stands. A FIFO or device still answers at once.
Result<std::string, std::error_code> read_picked_file(const std::filesystem::path& path, std::size_t limit);

// Moves what stands at `path` (a link as the link, never followed; a folder with all it holds) to
// "<name>.unusable-<8 hex digits>" beside it, replacing nothing there; answers the new name. A thing of ours that is
// not what we keep there is set aside this way rather than removed: it may be the user's.
Result<std::filesystem::path, std::error_code> move_aside_as_unusable(const std::filesystem::path& path);

// Removes the temporary siblings that writes of `path` interrupted by a crash or a kill left behind. Call it at
// start, before this process writes `path`.
void remove_interrupted_writes(const std::filesystem::path& path);

}  // namespace voro
