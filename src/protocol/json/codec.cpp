#include "protocol/json/codec.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "protocol/json/unknown_keys.h"

namespace voro::protocol::json {
namespace {

// Reads the members of an object whose opening brace is consumed. Unknown keys are skipped, and so is
// `skip_key` (the tag of a union, already read).
void read_object_fields(Source& source, const RecordDesc& desc, void* record, std::string_view skip_key = {}) {
  std::uint64_t seen = 0;
  std::string_view key;
  while (source.next_key(key)) {
    const std::size_t index = desc.find(key);
    if (index == desc.fields.size()) {
      note_unknown_key(key);
      source.skip_value();
      continue;
    }
    if (!skip_key.empty() && key == skip_key) {
      source.skip_value();
      continue;
    }
    const std::uint64_t bit = std::uint64_t{1} << index;
    if ((seen & bit) != 0) throw duplicate_field(desc.fields[index].key);
    seen |= bit;
    desc.fields[index].read(source, record);
  }
  for (std::size_t i = 0; i < desc.fields.size(); ++i) {
    if ((seen & (std::uint64_t{1} << i)) == 0 && desc.fields[i].presence == Presence::Required) {
      throw missing_field(desc.fields[i].key);
    }
  }
}

// Reads the elements of an array form whose opening bracket is consumed: the field values in declaration order.
void read_array_fields(Source& source, const RecordDesc& desc, void* record, std::string_view length_expecting) {
  const std::size_t count = desc.fields.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (!source.next_element()) {
      for (std::size_t j = i; j < count; ++j) {
        if (!desc.fields[j].may_end_array) throw invalid_length(j, length_expecting);
      }
      return;
    }
    desc.fields[i].read(source, record);
  }
  if (!source.next_element()) return;
  // More elements than fields. Text says so at the first extra one; a parsed value or buffered content counts
  // them all first.
  if (source.reads_text() && !source.reads_content()) {
    throw ReadError{ReadErrorKind::TrailingCharacters, "trailing characters"};
  }
  std::size_t total = count;
  do {
    source.skip_value();
    ++total;
  } while (source.next_element());
  if (source.reads_content()) {
    throw invalid_length(total, fmt::format("{} element{} in sequence", count, count == 1 ? "" : "s"));
  }
  throw invalid_length(total, "fewer elements in array");
}

void read_record_as(Source& source, const RecordDesc& desc, void* record, std::string_view expecting,
                    std::string_view length_expecting) {
  switch (source.peek()) {
    case JsonType::Object:
      source.begin_object();
      read_object_fields(source, desc, record);
      return;
    case JsonType::Array:
      source.begin_array();
      read_array_fields(source, desc, record, length_expecting);
      return;
    default: throw invalid_type(take_unexpected(source), expecting);
  }
}

std::size_t read_tag(Source& source, const UnionDesc& desc) {
  if (source.peek() != JsonType::String) throw invalid_type(take_unexpected(source), "variant identifier");
  const std::string_view text = source.read_string();
  for (std::size_t i = 0; i < desc.tags.size(); ++i) {
    if (desc.tags[i] == text) return i;
  }
  throw unknown_variant(text, desc.tags);
}

std::size_t find_enum_text(const EnumDesc& desc, std::string_view text) {
  for (std::size_t i = 0; i < desc.texts.size(); ++i) {
    if (desc.texts[i] == text) return i;
  }
  throw unknown_variant(text, desc.texts);
}

// The value of the one-key object form of an enumeration member: null, nothing else.
void read_unit(Source& source) {
  if (source.peek() != JsonType::Null) throw invalid_type(take_unexpected(source), "unit");
  source.read_null();
}

void write_fields(Writer& writer, const RecordDesc& desc, const void* record) {
  for (const FieldDesc& field : desc.fields) {
    const bool none = field.is_none != nullptr && field.is_none(record);
    if (none && field.when_none == WhenNone::Omit) continue;
    writer.key(field.key);
    if (field.secret && !none && writer.redacts_secrets()) {
      writer.redacted();
    } else {
      field.write(writer, record);
    }
  }
}

void fields_to_value(const RecordDesc& desc, const void* record, nlohmann::json& out) {
  for (const FieldDesc& field : desc.fields) {
    const bool none = field.is_none != nullptr && field.is_none(record);
    if (none && field.when_none == WhenNone::Omit) continue;
    out[std::string(field.key)] = field.to_value(record);
  }
}

}  // namespace

std::size_t RecordDesc::find(std::string_view key) const {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key == key) return i;
  }
  return fields.size();
}

void read_record(Source& source, const RecordDesc& desc, void* record) {
  read_record_as(source, desc, record, desc.expecting, desc.length_expecting);
}

void write_record(Writer& writer, const RecordDesc& desc, const void* record) {
  writer.begin_object();
  write_fields(writer, desc, record);
  writer.end_object();
}

void write_record_members(Writer& writer, const RecordDesc& desc, const void* record) {
  write_fields(writer, desc, record);
}

nlohmann::json record_to_value(const RecordDesc& desc, const void* record) {
  nlohmann::json out = nlohmann::json::object();
  fields_to_value(desc, record, out);
  return out;
}

void read_union(Source& source, const UnionDesc& desc, void* value) {
  const JsonType type = source.peek();
  if (type == JsonType::Object) {
    // First pass: find the tag wherever it stands, checking the rest as buffered content. Second pass, on a
    // clone that starts at the same brace: the members as the chosen variant's fields, in their order.
    const auto content = source.content_clone();
    source.begin_object();
    std::optional<std::size_t> variant;
    std::string_view key;
    while (source.next_key(key)) {
      if (key == desc.tag_key) {
        if (variant) throw duplicate_field(desc.tag_key);
        variant = read_tag(source, desc);
      } else {
        source.skip_value_within_limit();
      }
    }
    if (!variant) throw missing_field(desc.tag_key);
    const VariantDesc& chosen = desc.variants[*variant];
    void* fields = chosen.emplace(value);
    content->begin_object();
    read_object_fields(*content, chosen.fields(), fields, desc.tag_key);
    return;
  }
  if (type == JsonType::Array) {
    // The tag first, then the variant's field values in declaration order.
    source.begin_array();
    if (!source.next_element()) throw missing_field(desc.tag_key);
    const VariantDesc& chosen = desc.variants[read_tag(source, desc)];
    const auto content = source.content_clone();
    while (source.next_element()) source.skip_value_within_limit();
    if (chosen.object_only) throw invalid_type("sequence", chosen.expecting);
    read_array_fields(*content, chosen.fields(), chosen.emplace(value), chosen.length_expecting);
    return;
  }
  throw invalid_type(take_unexpected(source), desc.expecting);
}

void write_union(Writer& writer, const UnionDesc& desc, const void* value) {
  const VariantDesc& variant = desc.variants[desc.index(value)];
  writer.begin_object();
  writer.key(desc.tag_key);
  writer.string(variant.tag);
  write_fields(writer, variant.fields(), variant.get(value));
  writer.end_object();
}

nlohmann::json union_to_value(const UnionDesc& desc, const void* value) {
  const VariantDesc& variant = desc.variants[desc.index(value)];
  nlohmann::json out = nlohmann::json::object();
  out[std::string(desc.tag_key)] = variant.tag;
  fields_to_value(variant.fields(), variant.get(value), out);
  return out;
}

std::size_t read_enum(Source& source, const EnumDesc& desc) {
  const JsonType type = source.peek();
  if (type == JsonType::String) return find_enum_text(desc, source.read_string());
  if (source.reads_text() && !source.reads_content()) {
    // Text also takes the object form {"text": null}; every other value is not a member at all.
    if (type != JsonType::Object) {
      throw ReadError{ReadErrorKind::InvalidType, "expected value"};
    }
    source.begin_object();
    std::string_view key;
    if (!source.next_key(key)) throw ReadError{ReadErrorKind::InvalidType, "expected value"};
    const std::size_t index = find_enum_text(desc, key);
    read_unit(source);
    if (source.next_key(key)) throw ReadError{ReadErrorKind::InvalidType, "expected value"};
    return index;
  }
  if (type != JsonType::Object) throw invalid_type(take_unexpected(source), "string or map");
  std::size_t members = 0;
  {
    const auto counter = source.content_clone();
    counter->begin_object();
    std::string_view key;
    while (counter->next_key(key)) {
      counter->skip_value();
      ++members;
    }
  }
  if (members != 1) {
    source.skip_value();
    throw invalid_value("map", "map with a single key");
  }
  source.begin_object();
  std::string_view key;
  source.next_key(key);
  const std::size_t index = find_enum_text(desc, key);
  read_unit(source);
  source.next_key(key);
  return index;
}

std::string take_unexpected(Source& source) {
  switch (source.peek()) {
    case JsonType::Null: source.read_null(); return "null";
    case JsonType::Bool: return fmt::format("boolean `{}`", source.read_bool());
    case JsonType::Number: {
      const Number number = source.read_number();
      switch (number.cls) {
        case Number::Class::Unsigned: return fmt::format("integer `{}`", number.u);
        case Number::Class::Signed: return fmt::format("integer `{}`", number.i);
        case Number::Class::Float: return unexpected_float(number.f);
      }
      return {};
    }
    case JsonType::String: return unexpected_string(source.read_string());
    case JsonType::Array: return "sequence";
    case JsonType::Object: return "map";
  }
  return {};
}

std::uint64_t read_unsigned(Source& source, std::uint64_t max, std::string_view expected) {
  if (source.peek() != JsonType::Number) throw invalid_type(take_unexpected(source), expected);
  const Number number = source.read_number();
  switch (number.cls) {
    case Number::Class::Unsigned:
      if (number.u > max) throw invalid_value(fmt::format("integer `{}`", number.u), expected);
      return number.u;
    case Number::Class::Signed: throw invalid_value(fmt::format("integer `{}`", number.i), expected);
    case Number::Class::Float: throw invalid_type(unexpected_float(number.f), expected);
  }
  return 0;
}

std::int64_t read_signed(Source& source, std::int64_t min, std::int64_t max, std::string_view expected) {
  if (source.peek() != JsonType::Number) throw invalid_type(take_unexpected(source), expected);
  const Number number = source.read_number();
  switch (number.cls) {
    case Number::Class::Unsigned:
      if (number.u > static_cast<std::uint64_t>(max)) {
        throw invalid_value(fmt::format("integer `{}`", number.u), expected);
      }
      return static_cast<std::int64_t>(number.u);
    case Number::Class::Signed:
      if (number.i < min) throw invalid_value(fmt::format("integer `{}`", number.i), expected);
      return number.i;
    case Number::Class::Float: throw invalid_type(unexpected_float(number.f), expected);
  }
  return 0;
}

float narrow_to_float(double value) {
  // Halfway between the largest float and the next power of two: from here on, rounding to nearest gives infinity.
  constexpr double kOverflow = 0x1.ffffffp127;
  if (std::isfinite(value) && std::fabs(value) >= kOverflow) {
    return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(value);
}

double read_float(Source& source, std::string_view expected) {
  if (source.peek() != JsonType::Number) throw invalid_type(take_unexpected(source), expected);
  const Number number = source.read_number();
  switch (number.cls) {
    case Number::Class::Unsigned: return static_cast<double>(number.u);
    case Number::Class::Signed: return static_cast<double>(number.i);
    case Number::Class::Float: return number.f;
  }
  return 0;
}

void read_any(Source& source, nlohmann::json& out) {
  switch (source.peek()) {
    case JsonType::Null: source.read_null(); out = nullptr; return;
    case JsonType::Bool: out = source.read_bool(); return;
    case JsonType::Number: {
      const Number number = source.read_number();
      switch (number.cls) {
        case Number::Class::Unsigned: out = number.u; return;
        case Number::Class::Signed: out = number.i; return;
        case Number::Class::Float: out = number.f; return;
      }
      return;
    }
    case JsonType::String: out = std::string(source.read_string()); return;
    case JsonType::Array:
      out = nlohmann::json::array();
      source.begin_array();
      while (source.next_element()) read_any(source, out.emplace_back());
      return;
    case JsonType::Object: {
      out = nlohmann::json::object();
      source.begin_object();
      std::string_view key;
      while (source.next_key(key)) {
        nlohmann::json& member = out[std::string(key)];  // a repeated key keeps its last value
        read_any(source, member);
      }
      return;
    }
  }
}

void write_any(Writer& writer, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean: writer.boolean(value.get<bool>()); return;
    case nlohmann::json::value_t::number_unsigned: writer.unsigned_integer(value.get<std::uint64_t>()); return;
    case nlohmann::json::value_t::number_integer: writer.signed_integer(value.get<std::int64_t>()); return;
    case nlohmann::json::value_t::number_float: writer.float64(value.get<double>()); return;
    case nlohmann::json::value_t::string: writer.string(value.get_ref<const std::string&>()); return;
    case nlohmann::json::value_t::array:
      writer.begin_array();
      for (const auto& item : value) {
        writer.element();
        write_any(writer, item);
      }
      writer.end_array();
      return;
    case nlohmann::json::value_t::object:
      writer.begin_object();
      for (const auto& [key, item] : value.items()) {
        writer.key(key);
        write_any(writer, item);
      }
      writer.end_object();
      return;
    default: writer.null(); return;  // null; binary and discarded values never come from parsed JSON
  }
}

}  // namespace voro::protocol::json
