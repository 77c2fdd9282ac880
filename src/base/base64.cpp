#include "base/base64.h"

#include <array>
#include <cstdint>

namespace voro {
namespace {

constexpr std::uint8_t kInvalid = 0xff;

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view kStandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

using Table = std::array<std::uint8_t, 256>;

constexpr Table make_table(std::string_view alphabet) {
  Table table{};
  table.fill(kInvalid);
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr Table kUrlTable = make_table(kAlphabet);
constexpr Table kStandardTable = make_table(kStandardAlphabet);

// Decodes symbols without padding; a lone trailing symbol or non-zero leftover bits are refused.
std::optional<std::string> decode_symbols(std::string_view symbols, const Table& table) {
  if (symbols.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(symbols.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : symbols) {
    const std::uint8_t value = table[static_cast<unsigned char>(c)];
    if (value == kInvalid) return std::nullopt;
    bits = (bits << 6) | value;
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xffU));
    }
  }
  if ((bits & ((1U << count) - 1U)) != 0) return std::nullopt;
  return out;
}

std::optional<std::string> decode(std::string_view text, Base64Padding padding, const Table& table) {
  if (padding == Base64Padding::None) return decode_symbols(text, table);
  if (text.size() % 4 != 0) return std::nullopt;
  const std::size_t symbols = text.find_last_not_of('=') + 1;  // npos + 1 == 0 for an all-padding text
  const std::size_t pad = text.size() - symbols;
  // Exactly the padding the symbol count needs: 2 symbols take "==", 3 take "=", 4 take none.
  const std::size_t needed = (4 - symbols % 4) % 4;
  if (pad != needed || needed == 3) return std::nullopt;
  return decode_symbols(text.substr(0, symbols), table);
}

std::string encode(std::string_view bytes, std::string_view alphabet) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : bytes) {
    bits = (bits << 8) | static_cast<unsigned char>(c);
    count += 8;
    while (count >= 6) {
      count -= 6;
      out.push_back(alphabet[(bits >> count) & 0x3fU]);
    }
  }
  if (count > 0) out.push_back(alphabet[(bits << (6 - count)) & 0x3fU]);
  return out;
}

}  // namespace

std::string base64url_encode(std::string_view bytes) { return encode(bytes, kAlphabet); }

std::string base64_encode(std::string_view bytes) {
  std::string out = encode(bytes, kStandardAlphabet);
  out.append((4 - out.size() % 4) % 4, '=');
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text, Base64Padding padding) {
  return decode(text, padding, kUrlTable);
}

std::optional<std::string> base64_decode(std::string_view text) {
  return decode(text, Base64Padding::Canonical, kStandardTable);
}

}  // namespace voro
