#pragma once
// Why a record did not read. The reasons use the same words whichever way the record arrived, so a command
// argument that fails shows the web interface the same text a log line shows for a response body.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace voro::protocol::json {

enum class ReadErrorKind : std::uint8_t {
  EndOfInput,              // "EOF while parsing a value", "EOF while parsing an object", ...
  MalformedJson,           // not JSON: bad escape, bad number, missing colon or comma, ...
  InvalidType,             // "invalid type: null, expected a string"
  InvalidValue,            // "invalid value: integer `-1`, expected u32"; "number out of range"
  MissingField,            // "missing field `email`"
  DuplicateField,          // "duplicate field `email`"
  UnknownVariant,          // "unknown variant `x`, expected `a` or `b`"
  InvalidLength,           // "invalid length 1, expected struct LogoutResponse with 1 element"
  TrailingCharacters,      // "trailing characters", "trailing comma"
  RecursionLimitExceeded,  // "recursion limit exceeded"
};

struct ReadError {
  ReadErrorKind kind = ReadErrorKind::MalformedJson;
  std::string reason;
  // Where reading stopped, 1-based line and byte column; both 0 when the record was read from a parsed value.
  std::size_t line = 0;
  std::size_t column = 0;

  // The reason, followed by " at line L column C" when read from text.
  std::string text() const;
};

// The failures that readers raise, worded once here.
ReadError invalid_type(std::string_view unexpected, std::string_view expected);
ReadError invalid_value(std::string_view unexpected, std::string_view expected);
ReadError invalid_length(std::size_t length, std::string_view expected);
ReadError missing_field(std::string_view key);
ReadError duplicate_field(std::string_view key);
ReadError unknown_variant(std::string_view text, std::span<const std::string_view> expected);

// How a wrong value is named inside a reason: "null", "boolean `true`", "integer `3`", "floating point `3.0`",
// "string \"abc\"", "sequence", "map".
std::string unexpected_string(std::string_view text);
std::string unexpected_float(double value);

}  // namespace voro::protocol::json
