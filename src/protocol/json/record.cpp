#include "protocol/json/record.h"

#include <stdexcept>

#include <fmt/format.h>

#include "protocol/json/tokenizer.h"
#include "protocol/json/tree_source.h"

namespace voro::protocol::json::detail {
namespace {

std::string length_text(std::string_view expecting, std::size_t count) {
  return fmt::format("{} with {} element{}", expecting, count, count == 1 ? "" : "s");
}

}  // namespace

std::string camel_case(std::string_view tag) {
  std::string out;
  bool upper = true;
  for (const char c : tag) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

RecordDesc make_record(std::string_view name, std::vector<FieldDesc> fields) {
  // A read tracks the fields it has seen in one 64-bit word.
  if (fields.size() > 64) throw std::logic_error("a record has at most 64 fields");
  RecordDesc desc;
  desc.name = name;
  desc.expecting = fmt::format("struct {}", name);
  desc.length_expecting = length_text(desc.expecting, fields.size());
  desc.fields = std::move(fields);
  return desc;
}

UnionDesc make_union(std::string_view name, std::string_view tag_key, std::vector<VariantDesc> variants) {
  UnionDesc desc;
  desc.name = name;
  desc.tag_key = tag_key;
  desc.expecting = fmt::format("internally tagged enum {}", name);
  for (VariantDesc& variant : variants) {
    variant.expecting = fmt::format("struct variant {}::{}", name, camel_case(variant.tag));
    variant.length_expecting = length_text(variant.expecting, variant.fields().fields.size());
    desc.tags.push_back(variant.tag);
  }
  desc.variants = std::move(variants);
  return desc;
}

std::optional<ReadError> read_text_into(std::string_view text, ReadInto read, void* out) {
  Tokenizer tokenizer(text);
  try {
    read(tokenizer, out);
    tokenizer.finish();
  } catch (ReadError& error) {
    if (error.line == 0) tokenizer.locate(error);
    return std::move(error);
  }
  return std::nullopt;
}

std::optional<ReadError> read_value_into(const nlohmann::json& value, ReadInto read, void* out) {
  TreeSource source(value);
  try {
    read(source, out);
  } catch (ReadError& error) {
    return std::move(error);
  }
  return std::nullopt;
}

}  // namespace voro::protocol::json::detail
