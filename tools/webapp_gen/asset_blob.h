#pragma once
// The embedded asset table: every file of the built web interface, each compressed on its own into one brotli
// stream, laid end to end in one blob, with the content-security hashes of the scripts.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace voro::webapp_gen {

struct BundleFile {
  std::string key;    // "/" followed by the path below the bundle folder, with "/" separators
  std::string bytes;
};

// Every regular file below `root`, sorted by key bytes so the output never depends on the folder's order.
// Throws std::runtime_error when the folder cannot be read or holds no "/index.html".
std::vector<BundleFile> read_bundle(const std::filesystem::path& root);

// One brotli stream; the same input always gives the same bytes. The highest quality by default; formats that
// are compressed already (images, web fonts) gain next to nothing from it and take a lower one.
std::string brotli_compress(std::string_view bytes, int quality = 11);
int brotli_quality_for(std::string_view key);

// The policy source expression for `bytes`: 'sha256-' + the padded base64 of their SHA-256 digest + '.
std::string csp_hash(std::string_view bytes);

struct BlobEntry {
  std::string key;
  std::size_t offset = 0;
  std::size_t size = 0;
};

struct PageHashList {
  std::string key;
  std::vector<std::string> hashes;
};

struct AssetBlob {
  std::string bytes;                       // the compressed streams, end to end, in key order
  std::vector<BlobEntry> entries;          // in key order
  std::vector<std::string> script_hashes;  // one per ".js" file, in key order
  std::vector<PageHashList> page_hashes;   // the inline scripts of each ".html" file that has any
};

AssetBlob build_asset_blob(const std::vector<BundleFile>& files);

// The C++ source of the table. It pulls the blob in from `blob_path` with the assembler, which keeps the
// compiler away from megabytes of array initialisers.
std::string asset_table_source(const AssetBlob& blob, const std::filesystem::path& blob_path);

}  // namespace voro::webapp_gen
