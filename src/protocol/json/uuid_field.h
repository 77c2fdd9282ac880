#pragma once
// A UUID as the service writes it in records: the hyphenated 8-4-4-4-12 form only, hex digits in either case;
// written back in lower case. Other UUID spellings are refused.

#include <string>

#include "base/uuid.h"
#include "protocol/json/codec.h"

namespace voro::protocol::json {

struct WireUuid {
  Uuid bytes{};

  std::string text() const { return uuid_text(bytes); }
  friend bool operator==(const WireUuid&, const WireUuid&) = default;
};

template <>
struct Codec<WireUuid> {
  static void read(Source& source, WireUuid& out) {
    if (source.peek() != JsonType::String) throw invalid_type(take_unexpected(source), "a UUID");
    const std::string_view text = source.read_string();
    const auto parsed = text.size() == 36 ? parse_uuid(text) : std::nullopt;
    if (!parsed) throw invalid_value(unexpected_string(text), "a hyphenated UUID");
    out.bytes = *parsed;
  }
  static void write(Writer& writer, const WireUuid& value) { writer.string(value.text()); }
  static nlohmann::json to_value(const WireUuid& value) { return value.text(); }
};

}  // namespace voro::protocol::json
