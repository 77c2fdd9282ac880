#pragma once
// Unpacking an update package (a gzip-compressed tar archive) without letting its content reach outside the
// folder it is unpacked into.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace voro::services {

// Whether an entry name stays inside the folder: not absolute and without a ".." piece.
bool is_safe_entry_path(std::string_view name);

// Unpacks the archive held in `archive` into the existing, empty folder `target`. Regular files, folders and
// links are allowed; permissions are kept without set-id bits, owners are not; nothing is ever written through a
// link. Refuses the archive at the first entry that is unsafe, of another kind, or unreadable (a truncated
// download), and at the end when a link resolves outside `target`. On refusal what was unpacked stays in
// `target` for the caller to remove.
Result<void, std::string> unpack_package(std::string_view archive, const std::filesystem::path& target);

}  // namespace voro::services
