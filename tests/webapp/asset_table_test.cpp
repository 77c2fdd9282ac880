#include "webapp/asset_table.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "webapp/brotli_decode.h"
#include "webapp/bundle_files.h"
#include "webapp/synthetic_assets.h"
#include "webapp_gen/asset_blob.h"
#include "webapp_gen/inline_scripts.h"

namespace voro::webapp {
namespace {

TEST(EmbeddedAssets, HoldEveryBundleFileByteForByte) {
  const auto table = AssetTable::embedded();
  const auto files = testing::embedded_bundle_files();
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(table.size(), files.size());
  for (const auto& file : files) {
    const auto decoded = table.decode(file.key);
    ASSERT_TRUE(decoded.has_value()) << file.key;
    EXPECT_EQ(*decoded, file.bytes) << file.key;
  }
}

TEST(EmbeddedAssets, KeysMatchByteForByte) {
  const auto table = AssetTable::embedded();
  ASSERT_TRUE(table.contains("/index.html"));
  for (const char* near_miss : {"/INDEX.HTML", "/Index.html", "index.html", "/index.html/", "/index.html ", ""}) {
    EXPECT_FALSE(table.contains(near_miss)) << near_miss;
    EXPECT_FALSE(table.decode(near_miss).has_value()) << near_miss;
  }
}

// The boot document's policy must admit every script file and its own inline boot script, or the page never runs.
TEST(EmbeddedAssets, BootDocumentHashesCoverEveryScriptAndTheInlineBootScript) {
  const auto table = AssetTable::embedded();
  std::vector<std::string> expected;
  std::string index_html;
  for (const auto& file : testing::embedded_bundle_files()) {
    if (file.key.ends_with(".js")) expected.push_back(webapp_gen::csp_hash(file.bytes));
    if (file.key == "/index.html") index_html = file.bytes;
  }
  const auto inline_scripts = webapp_gen::inline_scripts(index_html);
  ASSERT_FALSE(inline_scripts.empty()) << "the boot document has no inline boot script";
  for (const auto script : inline_scripts) expected.push_back(webapp_gen::csp_hash(script));

  const auto hashes = table.page_hashes("/index.html");
  EXPECT_EQ(std::vector<std::string>(hashes.begin(), hashes.end()), expected);
  // Other assets carry only the script files' hashes.
  EXPECT_EQ(table.page_hashes("/favicon.svg").size(), expected.size() - inline_scripts.size());
}

TEST(CspHash, IsTheQuotedBase64OfTheSha256Digest) {
  EXPECT_EQ(webapp_gen::csp_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(webapp_gen::csp_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  EXPECT_EQ(webapp_gen::csp_hash("abc").size(), 53u);
}

TEST(BrotliDecode, RefusesBrokenStreams) {
  const std::string text(10000, 'v');
  const std::string stream = webapp_gen::brotli_compress(text);
  const auto bytes = [](const std::string& s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  EXPECT_EQ(brotli_decode(bytes(stream)), text);
  EXPECT_EQ(brotli_decode(bytes(webapp_gen::brotli_compress(""))), "");
  EXPECT_FALSE(brotli_decode(bytes(stream.substr(0, stream.size() - 1))).has_value()) << "truncated";
  EXPECT_FALSE(brotli_decode(bytes(stream + "x")).has_value()) << "stray bytes after the stream";
  EXPECT_FALSE(brotli_decode(bytes("not a brotli stream at all")).has_value()) << "garbage";
  EXPECT_FALSE(brotli_decode(bytes("")).has_value()) << "empty input";
}

TEST(AssetTable, AStreamThatDoesNotDecodeIsMissing) {
  testing::SyntheticAssets assets;
  assets.add("/good.js", "ok").add_stream("/broken.js", "\xff\xff\xff\xff");
  const auto table = assets.table();
  EXPECT_EQ(table.decode("/good.js"), "ok");
  EXPECT_TRUE(table.contains("/broken.js"));
  EXPECT_FALSE(table.decode("/broken.js").has_value());
}

TEST(AssetTable, RefusesRecordsOutsideTheBlobAndRepeatedKeys) {
  const std::uint8_t blob[4] = {};
  const generated::AssetRecord outside[] = {{"/a", 2, 3}};
  EXPECT_THROW(AssetTable({outside, blob, {}, {}}), std::invalid_argument);
  const generated::AssetRecord huge_offset[] = {{"/a", SIZE_MAX, 1}};
  EXPECT_THROW(AssetTable({huge_offset, blob, {}, {}}), std::invalid_argument);
  const generated::AssetRecord repeated[] = {{"/a", 0, 1}, {"/a", 1, 1}};
  EXPECT_THROW(AssetTable({repeated, blob, {}, {}}), std::invalid_argument);
}

}  // namespace
}  // namespace voro::webapp
