#pragma once
// Files the user attaches to e-mail: picked in the open panel, read whole (at most 20 MiB), uploaded as one JSON
// request whose answer names the file by a token; and the deletion of a token no longer wanted.

#include <cstdint>
#include <filesystem>
#include <string>

#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "platform/file_dialog.h"

namespace voro::act {

// A file must hold at least one byte and at most this many.
inline constexpr std::uintmax_t kAttachmentLimit = 20ull * 1024 * 1024;

// The media type by the file name's extension (ASCII case ignored); "application/octet-stream" for anything
// else, for no extension and for a name whose only dot starts it (".pdf").
std::string guess_mime(const std::filesystem::path& path);

// The last component of the path when it is UTF-8, else "attachment".
std::string attachment_file_name(const std::filesystem::path& path);

void register_attachment_commands(ipc::Dispatcher& commands, net::Runtime& runtime, platform::FileDialog& files);

}  // namespace voro::act
