#include "webapp/asset_table.h"

#include <stdexcept>

#include <fmt/format.h>

#include "webapp/brotli_decode.h"

namespace voro::webapp {

AssetTable::AssetTable(const Source& source) : script_hashes_(source.script_hashes) {
  streams_.reserve(source.records.size());
  for (const auto& record : source.records) {
    if (record.offset > source.blob.size() || record.size > source.blob.size() - record.offset) {
      throw std::invalid_argument(fmt::format("the asset {} lies outside the asset blob", record.key));
    }
    if (!streams_.emplace(record.key, source.blob.subspan(record.offset, record.size)).second) {
      throw std::invalid_argument(fmt::format("the asset {} appears twice", record.key));
    }
  }
  for (const auto& page : source.page_hashes) page_hashes_.emplace(page.key, page.hashes);
}

AssetTable AssetTable::embedded() {
  return AssetTable(Source{generated::asset_records(), generated::asset_blob(), generated::script_hashes(),
                           generated::page_hashes()});
}

std::optional<std::string> AssetTable::decode(std::string_view key) const {
  const auto found = streams_.find(key);
  if (found == streams_.end()) return std::nullopt;
  return brotli_decode(found->second);
}

std::vector<std::string_view> AssetTable::page_hashes(std::string_view key) const {
  std::vector<std::string_view> hashes(script_hashes_.begin(), script_hashes_.end());
  if (const auto page = page_hashes_.find(key); page != page_hashes_.end()) {
    hashes.insert(hashes.end(), page->second.begin(), page->second.end());
  }
  return hashes;
}

}  // namespace voro::webapp
