#include "base/uuid.h"

#include <cstddef>

namespace voro {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Uuid> parse_hex_digits(std::string_view digits) {
  if (digits.size() != 32) return std::nullopt;
  Uuid uuid{};
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    const int high = hex_value(digits[2 * i]);
    const int low = hex_value(digits[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    uuid[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return uuid;
}

std::optional<Uuid> parse_hyphenated(std::string_view text) {
  static constexpr std::size_t kHyphens[] = {8, 13, 18, 23};
  if (text.size() != 36) return std::nullopt;
  std::string_view::size_type next = 0;
  char digits[32];
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (next < std::size(kHyphens) && i == kHyphens[next]) {
      if (text[i] != '-') return std::nullopt;
      ++next;
      continue;
    }
    digits[count++] = text[i];
  }
  return parse_hex_digits(std::string_view(digits, count));
}

}  // namespace

std::optional<Uuid> parse_uuid(std::string_view text) {
  constexpr std::string_view kUrn = "urn:uuid:";
  if (text.starts_with(kUrn)) return parse_hyphenated(text.substr(kUrn.size()));
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') return parse_hyphenated(text.substr(1, 36));
  if (text.size() == 32) return parse_hex_digits(text);
  return parse_hyphenated(text);
}

std::string uuid_text(const Uuid& uuid) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[uuid[i] >> 4]);
    text.push_back(kHex[uuid[i] & 0x0F]);
  }
  return text;
}

}  // namespace voro
