#pragma once
// The data that tools/webapp_gen generates while the program is built (asset_table.cpp, permission_table.cpp,
// default_icon.cpp in the build folder). Everything here is constant and lives as long as the process.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace voro::webapp::generated {

// One file of the web interface: its key ("/index.html") and where its brotli stream lies in the blob.
struct AssetRecord {
  std::string_view key;
  std::size_t offset;
  std::size_t size;
};

// The content-security hashes of one page's inline scripts.
struct PageHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

// A plug-in command ("plugin:window|hide") and the labels of the windows that may call it.
struct CommandGrant {
  std::string_view command;
  std::span<const std::string_view> windows;
};

struct IconImage {
  std::uint32_t width;
  std::uint32_t height;
  std::span<const std::uint8_t> rgba;  // 8 bits per channel, rows top to bottom
};

std::span<const AssetRecord> asset_records();      // sorted by key
std::span<const std::uint8_t> asset_blob();
std::span<const std::string_view> script_hashes();  // one per script file
std::span<const PageHashes> page_hashes();
std::span<const CommandGrant> command_grants();     // sorted by command, each command once
std::span<const std::string_view> opener_scope();
IconImage default_icon();

}  // namespace voro::webapp::generated
