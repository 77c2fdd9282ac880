#pragma once
// The web interface compiled into the program: every file as its own brotli stream, looked up by its key (the
// absolute path below the bundle, "/index.html"), with the content-security hashes of the scripts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "webapp/generated_tables.h"

namespace voro::webapp {

class AssetTable {
 public:
  struct Source {
    std::span<const generated::AssetRecord> records;
    std::span<const std::uint8_t> blob;
    std::span<const std::string_view> script_hashes;  // every page's
    std::span<const generated::PageHashes> page_hashes;
  };

  // Indexes `source`, which must outlive the table. A record outside the blob or a repeated key means the build
  // produced a broken table: std::invalid_argument.
  explicit AssetTable(const Source& source);

  // The table built into the program.
  static AssetTable embedded();

  std::size_t size() const { return streams_.size(); }
  bool contains(std::string_view key) const { return streams_.contains(key); }

  // The decoded bytes of the asset, or nothing when no key matches byte for byte (case included) or its stream
  // does not decode.
  std::optional<std::string> decode(std::string_view key) const;

  // The hashes that admit the scripts of the page at `key`: those of every script file, then the page's own
  // inline scripts'.
  std::vector<std::string_view> page_hashes(std::string_view key) const;

 private:
  std::span<const std::string_view> script_hashes_;
  std::unordered_map<std::string_view, std::span<const std::uint8_t>> streams_;
  std::unordered_map<std::string_view, std::span<const std::string_view>> page_hashes_;
};

}  // namespace voro::webapp
