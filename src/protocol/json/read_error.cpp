#include "protocol/json/read_error.h"

#include <fmt/format.h>

#include "protocol/json/writer.h"

namespace voro::protocol::json {

std::string ReadError::text() const {
  if (line == 0) return reason;
  return fmt::format("{} at line {} column {}", reason, line, column);
}

ReadError invalid_type(std::string_view unexpected, std::string_view expected) {
  return {ReadErrorKind::InvalidType, fmt::format("invalid type: {}, expected {}", unexpected, expected)};
}

ReadError invalid_value(std::string_view unexpected, std::string_view expected) {
  return {ReadErrorKind::InvalidValue, fmt::format("invalid value: {}, expected {}", unexpected, expected)};
}

ReadError invalid_length(std::size_t length, std::string_view expected) {
  return {ReadErrorKind::InvalidLength, fmt::format("invalid length {}, expected {}", length, expected)};
}

ReadError missing_field(std::string_view key) {
  return {ReadErrorKind::MissingField, fmt::format("missing field `{}`", key)};
}

ReadError duplicate_field(std::string_view key) {
  return {ReadErrorKind::DuplicateField, fmt::format("duplicate field `{}`", key)};
}

ReadError unknown_variant(std::string_view text, std::span<const std::string_view> expected) {
  std::string list;
  if (expected.empty()) {
    return {ReadErrorKind::UnknownVariant, fmt::format("unknown variant `{}`, there are no variants", text)};
  }
  if (expected.size() == 1) {
    list = fmt::format("`{}`", expected[0]);
  } else if (expected.size() == 2) {
    list = fmt::format("`{}` or `{}`", expected[0], expected[1]);
  } else {
    list = "one of ";
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i > 0) list += ", ";
      list += fmt::format("`{}`", expected[i]);
    }
  }
  return {ReadErrorKind::UnknownVariant, fmt::format("unknown variant `{}`, expected {}", text, list)};
}

std::string unexpected_string(std::string_view text) {
  // The text is quoted and escaped so that control characters in a wrong value cannot break a log line.
  std::string out = "string \"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string unexpected_float(double value) {
  std::string out = "floating point `";
  append_shortest(out, value);
  out += '`';
  return out;
}

}  // namespace voro::protocol::json
