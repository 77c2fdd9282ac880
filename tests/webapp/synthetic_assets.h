#pragma once
// An asset table made in the test from named files, for cases the embedded bundle does not hold.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webapp/asset_table.h"
#include "webapp_gen/asset_blob.h"

namespace voro::testing {}  // namespace voro::testing

namespace voro::webapp::testing {

// `testing::` written inside voro::webapp finds this namespace first: let it reach the shared helpers too.
using namespace ::voro::testing;

class SyntheticAssets {
 public:
  // Each file is compressed as the generator does; a file whose content is given as `raw` is stored as it is
  // (a broken stream).
  SyntheticAssets& add(std::string key, std::string_view content) {
    return add_stream(std::move(key), webapp_gen::brotli_compress(content));
  }
  SyntheticAssets& add_stream(std::string key, std::string stream) {
    keys_.push_back(std::move(key));
    offsets_.push_back(blob_.size());
    blob_.insert(blob_.end(), stream.begin(), stream.end());
    sizes_.push_back(stream.size());
    return *this;
  }
  SyntheticAssets& with_script_hashes(std::vector<std::string_view> hashes) {
    script_hashes_ = std::move(hashes);
    return *this;
  }
  SyntheticAssets& with_page_hashes(std::string key, std::vector<std::string_view> hashes) {
    page_keys_.push_back(std::move(key));
    page_lists_.push_back(std::move(hashes));
    return *this;
  }

  AssetTable table() {
    records_.clear();
    for (std::size_t i = 0; i < keys_.size(); ++i) records_.push_back({keys_[i], offsets_[i], sizes_[i]});
    pages_.clear();
    for (std::size_t i = 0; i < page_keys_.size(); ++i) pages_.push_back({page_keys_[i], page_lists_[i]});
    return AssetTable({records_, blob_, script_hashes_, pages_});
  }

 private:
  std::vector<std::string> keys_;
  std::vector<std::size_t> offsets_;
  std::vector<std::size_t> sizes_;
  std::vector<std::uint8_t> blob_;
  std::vector<std::string_view> script_hashes_;
  std::vector<std::string> page_keys_;
  std::vector<std::vector<std::string_view>> page_lists_;
  std::vector<generated::AssetRecord> records_;
  std::vector<generated::PageHashes> pages_;
};

}  // namespace voro::webapp::testing
