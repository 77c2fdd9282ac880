#include "protocol/json/tokenizer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace voro::protocol::json {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a number that the float parser found out of range was too large (rather than too small): the decimal
// exponent of its first significant digit is then positive.
bool exceeds_float_range(std::string_view raw) {
  if (!raw.empty() && raw.front() == '-') raw.remove_prefix(1);
  const auto e_pos = raw.find_first_of("eE");
  const std::string_view mantissa = raw.substr(0, e_pos);
  long long exponent = 0;
  if (e_pos != std::string_view::npos) {
    std::string_view digits = raw.substr(e_pos + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    for (const char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
    if (negative) exponent = -exponent;
  }
  const std::string_view whole = mantissa.substr(0, mantissa.find('.'));
  const auto first_significant = whole.find_first_not_of('0');
  long long magnitude = 0;
  if (first_significant != std::string_view::npos) {
    magnitude = static_cast<long long>(whole.size() - first_significant) - 1;
  } else {
    const auto dot = mantissa.find('.');
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : mantissa.substr(dot + 1);
    magnitude = -static_cast<long long>(fraction.find_first_not_of('0')) - 1;
  }
  return magnitude + exponent > 0;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Line (from 1) and byte column of the place before `index`: the column counts the bytes of its line up to there.
void locate_at(std::string_view text, std::size_t index, ReadError& error) {
  const std::string_view before = text.substr(0, index);
  const auto last_newline = before.rfind('\n');
  const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  error.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + static_cast<long>(line_start), '\n'));
  error.column = index - line_start;
}

constexpr std::string_view kControlInString = "control character (\\u0000-\\u001F) found while parsing a string";

}  // namespace

void Tokenizer::fail(ReadErrorKind kind, std::string_view reason, std::size_t index) const {
  ReadError error{kind, std::string(reason)};
  locate_at(text_, std::min(index, text_.size()), error);
  throw error;
}

void Tokenizer::locate(ReadError& error) const { locate_at(text_, pos_, error); }

int Tokenizer::next_char() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++pos_;
  }
  return -1;
}

void Tokenizer::at_value() {
  const int c = next_char();
  if (!pending_colon_) return;
  pending_colon_ = false;
  if (c == ':') {
    ++pos_;
    next_char();
    return;
  }
  if (c < 0) fail(ReadErrorKind::EndOfInput, "EOF while parsing an object", pos_);
  fail(ReadErrorKind::MalformedJson, "expected `:`", pos_ + 1);
}

JsonType Tokenizer::peek() {
  at_value();
  if (pos_ >= text_.size()) fail(ReadErrorKind::EndOfInput, "EOF while parsing a value", pos_);
  switch (text_[pos_]) {
    case '"': return JsonType::String;
    case '{': return JsonType::Object;
    case '[': return JsonType::Array;
    case 't':
    case 'f': return JsonType::Bool;
    case 'n': return JsonType::Null;
    default:
      if (text_[pos_] == '-' || is_digit(text_[pos_])) return JsonType::Number;
      fail(ReadErrorKind::MalformedJson, "expected value", pos_ + 1);
  }
}

void Tokenizer::expect_literal(std::string_view rest) {
  for (const char expected : rest) {
    if (pos_ >= text_.size()) fail(ReadErrorKind::EndOfInput, "EOF while parsing a value", pos_);
    if (text_[pos_] != expected) fail(ReadErrorKind::MalformedJson, "expected ident", pos_ + 1);
    ++pos_;
  }
}

void Tokenizer::read_null() {
  at_value();
  ++pos_;
  expect_literal("ull");
}

bool Tokenizer::read_bool() {
  at_value();
  const bool value = text_[pos_] == 't';
  ++pos_;
  expect_literal(value ? "rue" : "alse");
  return value;
}

Number Tokenizer::read_number() {
  at_value();
  const std::size_t start = pos_;
  const std::size_t size = text_.size();
  const bool negative = text_[pos_] == '-';
  if (negative) ++pos_;
  if (pos_ >= size) fail(ReadErrorKind::EndOfInput, "EOF while parsing a value", pos_);

  std::uint64_t magnitude = 0;
  bool is_float = false;  // also set when the integer does not fit 64 bits
  if (text_[pos_] == '0') {
    ++pos_;
    if (pos_ < size && is_digit(text_[pos_])) fail(ReadErrorKind::MalformedJson, "invalid number", pos_ + 1);
  } else if (is_digit(text_[pos_])) {
    while (pos_ < size && is_digit(text_[pos_])) {
      const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      if (!is_float && magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) is_float = true;
      if (!is_float) magnitude = magnitude * 10 + digit;
      ++pos_;
    }
  } else {
    fail(ReadErrorKind::MalformedJson, "invalid number", pos_ + 1);
  }
  const auto require_digit = [&] {
    if (pos_ >= size) fail(ReadErrorKind::EndOfInput, "EOF while parsing a value", pos_);
    if (!is_digit(text_[pos_])) fail(ReadErrorKind::MalformedJson, "invalid number", pos_ + 1);
    while (pos_ < size && is_digit(text_[pos_])) ++pos_;
  };
  if (pos_ < size && text_[pos_] == '.') {
    ++pos_;
    require_digit();
    is_float = true;
  }
  if (pos_ < size && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < size && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    require_digit();
    is_float = true;
  }

  constexpr std::uint64_t kMinSignedMagnitude = std::uint64_t{1} << 63;
  if (!is_float && !negative) return {Number::Class::Unsigned, magnitude};
  if (!is_float && magnitude != 0 && magnitude <= kMinSignedMagnitude) {
    const std::int64_t value = magnitude == kMinSignedMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                                : -static_cast<std::int64_t>(magnitude);
    return {Number::Class::Signed, 0, value};
  }
  const std::string_view raw = text_.substr(start, pos_ - start);
  double value = 0;
  const auto result = std::from_chars(raw.data(), raw.data() + raw.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    if (exceeds_float_range(raw)) fail(ReadErrorKind::InvalidValue, "number out of range", pos_);
    value = negative ? -0.0 : 0.0;
  }
  return {Number::Class::Float, 0, 0, value};
}

std::size_t Tokenizer::utf8_sequence_length() {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text_[pos_ + k]); };
  const unsigned char b0 = byte(0);
  std::size_t length = 0;
  std::uint32_t cp = 0;
  std::uint32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1Fu, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0Fu, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07u, min = 0x10000;
  } else {
    fail(ReadErrorKind::MalformedJson, "invalid unicode code point", pos_ + 1);
  }
  if (pos_ + length > text_.size()) fail(ReadErrorKind::MalformedJson, "invalid unicode code point", text_.size());
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) fail(ReadErrorKind::MalformedJson, "invalid unicode code point", pos_ + k + 1);
    cp = (cp << 6) | (byte(k) & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    fail(ReadErrorKind::MalformedJson, "invalid unicode code point", pos_ + length);
  }
  return length;
}

unsigned Tokenizer::hex4() {
  unsigned value = 0;
  for (int k = 0; k < 4; ++k) {
    if (pos_ >= text_.size()) fail(ReadErrorKind::EndOfInput, "EOF while parsing a string", pos_);
    const char c = text_[pos_++];
    unsigned digit = 0;
    if (is_digit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      fail(ReadErrorKind::MalformedJson, "invalid escape", pos_);
    }
    value = value * 16 + digit;
  }
  return value;
}

void Tokenizer::decode_escape() {
  if (pos_ >= text_.size()) fail(ReadErrorKind::EndOfInput, "EOF while parsing a string", pos_);
  const char c = text_[pos_++];
  switch (c) {
    case '"': scratch_ += '"'; return;
    case '\\': scratch_ += '\\'; return;
    case '/': scratch_ += '/'; return;
    case 'b': scratch_ += '\b'; return;
    case 'f': scratch_ += '\f'; return;
    case 'n': scratch_ += '\n'; return;
    case 'r': scratch_ += '\r'; return;
    case 't': scratch_ += '\t'; return;
    case 'u': break;
    default: fail(ReadErrorKind::MalformedJson, "invalid escape", pos_);
  }
  std::uint32_t cp = hex4();
  if (cp >= 0xDC00 && cp <= 0xDFFF) fail(ReadErrorKind::MalformedJson, "lone leading surrogate in hex escape", pos_);
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // A leading surrogate must be followed at once by the escape of a trailing one.
    for (const char expected : {'\\', 'u'}) {
      if (pos_ >= text_.size()) fail(ReadErrorKind::EndOfInput, "EOF while parsing a string", pos_);
      if (text_[pos_++] != expected) fail(ReadErrorKind::MalformedJson, "unexpected end of hex escape", pos_);
    }
    const std::uint32_t low = hex4();
    if (low < 0xDC00 || low > 0xDFFF) {
      fail(ReadErrorKind::MalformedJson, "lone leading surrogate in hex escape", pos_);
    }
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(scratch_, cp);
}

std::string_view Tokenizer::read_string() {
  at_value();
  ++pos_;  // the opening quote
  const std::size_t start = pos_;
  const std::size_t size = text_.size();
  // Fast path: a string without escapes is handed out as a view into the input.
  while (true) {
    if (pos_ >= size) fail(ReadErrorKind::EndOfInput, "EOF while parsing a string", size);
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      ++pos_;
      return text_.substr(start, pos_ - 1 - start);
    }
    if (c == '\\') break;
    if (c < 0x20) fail(ReadErrorKind::MalformedJson, kControlInString, pos_ + 1);
    pos_ += c < 0x80 ? 1 : utf8_sequence_length();
  }
  scratch_.assign(text_.substr(start, pos_ - start));
  while (true) {
    if (pos_ >= size) fail(ReadErrorKind::EndOfInput, "EOF while parsing a string", size);
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      ++pos_;
      return scratch_;
    }
    if (c == '\\') {
      ++pos_;
      decode_escape();
      continue;
    }
    if (c < 0x20) fail(ReadErrorKind::MalformedJson, kControlInString, pos_ + 1);
    const std::size_t length = c < 0x80 ? 1 : utf8_sequence_length();
    scratch_.append(text_.substr(pos_, length));
    pos_ += length;
  }
}

void Tokenizer::enter() {
  if (++depth_ > kMaxDepth) fail(ReadErrorKind::RecursionLimitExceeded, "recursion limit exceeded", pos_ + 1);
}

void Tokenizer::begin_array() {
  at_value();
  enter();
  ++pos_;
  first_ = true;
}

bool Tokenizer::next_element() {
  int c = next_char();
  if (c == ']') {
    ++pos_;
    --depth_;
    first_ = false;
    return false;
  }
  if (c < 0) fail(ReadErrorKind::EndOfInput, "EOF while parsing a list", pos_);
  if (!first_) {
    if (c != ',') fail(ReadErrorKind::MalformedJson, "expected `,` or `]`", pos_ + 1);
    ++pos_;
    c = next_char();
    if (c == ']') fail(ReadErrorKind::TrailingCharacters, "trailing comma", pos_ + 1);
    if (c < 0) fail(ReadErrorKind::EndOfInput, "EOF while parsing a value", pos_);
  }
  first_ = false;
  return true;
}

void Tokenizer::begin_object() {
  at_value();
  enter();
  ++pos_;
  first_ = true;
}

bool Tokenizer::next_key(std::string_view& key) {
  int c = next_char();
  if (c == '}') {
    ++pos_;
    --depth_;
    first_ = false;
    return false;
  }
  if (c < 0) fail(ReadErrorKind::EndOfInput, "EOF while parsing an object", pos_);
  if (!first_) {
    if (c != ',') fail(ReadErrorKind::MalformedJson, "expected `,` or `}`", pos_ + 1);
    ++pos_;
    c = next_char();
    if (c == '}') fail(ReadErrorKind::TrailingCharacters, "trailing comma", pos_ + 1);
    if (c < 0) fail(ReadErrorKind::EndOfInput, "EOF while parsing a value", pos_);
  }
  if (c != '"') fail(ReadErrorKind::MalformedJson, "key must be a string", pos_ + 1);
  first_ = false;
  key = read_string();
  pending_colon_ = true;
  return true;
}

void Tokenizer::skip_key(int c) {
  if (c < 0) fail(ReadErrorKind::EndOfInput, "EOF while parsing an object", pos_);
  if (c != '"') fail(ReadErrorKind::MalformedJson, "key must be a string", pos_ + 1);
  read_string();
  pending_colon_ = true;
}

void Tokenizer::skip(bool within_limit) {
  // Iterative, so that deeply nested values that are skipped cannot exhaust the stack.
  std::string& open = skip_stack_;
  open.clear();
  bool want_value = true;
  while (true) {
    if (want_value) {
      switch (peek()) {
        case JsonType::Null: read_null(); break;
        case JsonType::Bool: read_bool(); break;
        case JsonType::Number: read_number(); break;
        case JsonType::String: read_string(); break;
        case JsonType::Array:
        case JsonType::Object: {
          const char close = text_[pos_] == '[' ? ']' : '}';
          ++pos_;
          open.push_back(close);
          if (within_limit && depth_ + static_cast<int>(open.size()) > kMaxDepth) {
            fail(ReadErrorKind::RecursionLimitExceeded, "recursion limit exceeded", pos_);
          }
          const int c = next_char();
          if (c == close) {
            ++pos_;
            open.pop_back();
            break;
          }
          if (close == '}') skip_key(c);
          continue;
        }
      }
    }
    if (open.empty()) return;
    const char close = open.back();
    const int c = next_char();
    if (c == close) {
      ++pos_;
      open.pop_back();
      want_value = false;
      continue;
    }
    if (c < 0) {
      fail(ReadErrorKind::EndOfInput, close == ']' ? "EOF while parsing a list" : "EOF while parsing an object", pos_);
    }
    if (c != ',') fail(ReadErrorKind::MalformedJson, close == ']' ? "expected `,` or `]`" : "expected `,` or `}`", pos_ + 1);
    ++pos_;
    const int next = next_char();
    if (next == close) fail(ReadErrorKind::TrailingCharacters, "trailing comma", pos_ + 1);
    if (close == '}') skip_key(next);
    want_value = true;
  }
}

std::unique_ptr<Source> Tokenizer::content_clone() const {
  auto clone = std::make_unique<Tokenizer>(*this);
  clone->content_ = true;
  return clone;
}

void Tokenizer::finish() {
  if (next_char() >= 0) fail(ReadErrorKind::TrailingCharacters, "trailing characters", pos_ + 1);
}

}  // namespace voro::protocol::json
