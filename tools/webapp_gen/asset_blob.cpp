#include "webapp_gen/asset_blob.h"

#include <algorithm>
#include <stdexcept>

#include <brotli/encode.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "base/atomic_file.h"
#include "webapp_gen/cpp_source.h"
#include "webapp_gen/inline_scripts.h"

namespace voro::webapp_gen {
namespace {

namespace fs = std::filesystem;

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::vector<BundleFile> read_bundle(const fs::path& root) {
  std::error_code error;
  if (!fs::is_directory(root, error)) {
    throw std::runtime_error(fmt::format("the web bundle folder {} does not exist", root.string()));
  }
  std::vector<BundleFile> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    auto bytes = read_file(item.path());
    if (!bytes) {
      throw std::runtime_error(fmt::format("cannot read {}: {}", item.path().string(), bytes.error().message()));
    }
    files.push_back({fmt::format("/{}", item.path().lexically_relative(root).generic_string()), std::move(*bytes)});
  }
  std::sort(files.begin(), files.end(), [](const BundleFile& a, const BundleFile& b) { return a.key < b.key; });
  const bool has_boot_document =
      std::any_of(files.begin(), files.end(), [](const BundleFile& file) { return file.key == "/index.html"; });
  if (!has_boot_document) {
    throw std::runtime_error(fmt::format("the web bundle folder {} holds no index.html", root.string()));
  }
  return files;
}

std::string brotli_compress(std::string_view bytes, int quality) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (!ok) throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

std::string csp_hash(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  unsigned int digest_size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  std::string base64(4 * ((digest_size + 2) / 3) + 1, '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest, static_cast<int>(digest_size));
  base64.resize(static_cast<std::size_t>(written));
  return "'sha256-" + base64 + "'";
}

int brotli_quality_for(std::string_view key) {
  constexpr std::string_view kCompressedFormats[] = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".woff", ".woff2"};
  const bool compressed = std::any_of(std::begin(kCompressedFormats), std::end(kCompressedFormats),
                                      [&](std::string_view extension) { return ends_with(key, extension); });
  return compressed ? 5 : BROTLI_MAX_QUALITY;
}

AssetBlob build_asset_blob(const std::vector<BundleFile>& files) {
  AssetBlob blob;
  for (const auto& file : files) {
    const std::string stream = brotli_compress(file.bytes, brotli_quality_for(file.key));
    blob.entries.push_back({file.key, blob.bytes.size(), stream.size()});
    blob.bytes += stream;
    if (ends_with(file.key, ".js")) blob.script_hashes.push_back(csp_hash(file.bytes));
    if (ends_with(file.key, ".html")) {
      PageHashList page{file.key, {}};
      for (const auto script : inline_scripts(file.bytes)) page.hashes.push_back(csp_hash(script));
      if (!page.hashes.empty()) blob.page_hashes.push_back(std::move(page));
    }
  }
  return blob;
}

std::string asset_table_source(const AssetBlob& blob, const fs::path& blob_path) {
  const std::string path = fs::absolute(blob_path).string();
  if (path.find_first_of("\"\\\n") != std::string::npos) {
    throw std::runtime_error(fmt::format("the build folder path {} cannot be given to the assembler", path));
  }
  std::string out = generated_file_header("The embedded web interface: compressed files and script hashes.");
  out += "#include \"webapp/generated_tables.h\"\n\n";
  out += fmt::format(
      "asm(\".section .rodata.voro_webapp_assets,\\\"a\\\"\\n\"\n"
      "    \".balign 16\\n\"\n"
      "    \".globl voro_webapp_asset_blob\\n\"\n"
      "    \".hidden voro_webapp_asset_blob\\n\"\n"
      "    \"voro_webapp_asset_blob:\\n\"\n"
      "    \".incbin \\\"{}\\\"\\n\"\n"
      "    \".previous\\n\");\n\n",
      path);
  out += "extern \"C\" const unsigned char voro_webapp_asset_blob[];\n\n";
  out += "namespace voro::webapp::generated {\nnamespace {\n\n";
  out += fmt::format("constexpr std::size_t kBlobSize = {}u;\n\n", blob.bytes.size());
  out += "constexpr AssetRecord kAssets[] = {\n";
  for (const auto& entry : blob.entries) {
    out += fmt::format("    {{{}, {}u, {}u}},\n", cpp_string_literal(entry.key), entry.offset, entry.size);
  }
  out += "};\n\n";
  out += string_view_array("kScriptHashes", blob.script_hashes);
  for (std::size_t i = 0; i < blob.page_hashes.size(); ++i) {
    out += string_view_array(fmt::format("kPage{}Hashes", i), blob.page_hashes[i].hashes);
  }
  if (!blob.page_hashes.empty()) {
    out += "\nconstexpr PageHashes kPageHashes[] = {\n";
    for (std::size_t i = 0; i < blob.page_hashes.size(); ++i) {
      out += fmt::format("    {{{}, kPage{}Hashes}},\n", cpp_string_literal(blob.page_hashes[i].key), i);
    }
    out += "};\n";
  }
  out += "\n}  // namespace\n\n";
  out += "std::span<const AssetRecord> asset_records() { return kAssets; }\n";
  out += "std::span<const std::uint8_t> asset_blob() { return {voro_webapp_asset_blob, kBlobSize}; }\n";
  out += fmt::format("std::span<const std::string_view> script_hashes() {{ return {}; }}\n",
                     span_of("kScriptHashes", blob.script_hashes.size()));
  out += fmt::format("std::span<const PageHashes> page_hashes() {{ return {}; }}\n",
                     span_of("kPageHashes", blob.page_hashes.size()));
  out += "\n}  // namespace voro::webapp::generated\n";
  return out;
}

}  // namespace voro::webapp_gen
