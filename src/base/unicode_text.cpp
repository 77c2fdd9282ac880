#include "base/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/text.h"

namespace voro {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at `i` and its byte length; an invalid byte is one replacement character.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t i) {
  return decode_utf8_at(text, i).value_or(std::pair{kReplacement, std::size_t{1}});
}

// One character mapped on its own, so no rule about its neighbours (such as the final sigma) applies.
std::string case_mapped(char32_t c, bool upper) {
  icu::UnicodeString mapped(static_cast<UChar32>(c));
  if (upper) mapped.toUpper(icu::Locale::getRoot());
  else mapped.toLower(icu::Locale::getRoot());
  std::string out;
  mapped.toUTF8String(out);
  return out;
}

}  // namespace

bool is_alphanumeric(char32_t c) {
  const auto code = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(code);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::vector<std::string_view> split_at(std::string_view text, const std::function<bool(char32_t)>& is_separator) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, length] = code_point_at(text, i);
    if (is_separator(c)) {
      if (i > piece_start) pieces.push_back(text.substr(piece_start, i - piece_start));
      piece_start = i + length;
    }
    i += length;
  }
  if (text.size() > piece_start) pieces.push_back(text.substr(piece_start));
  return pieces;
}

namespace {

// Maps each character on its own: the first upper-cased when `upper_first`, all others lower-cased.
std::string mapped_each(std::string_view text, bool upper_first) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = decode_utf8_at(text, i);
    if (decoded) out += case_mapped(decoded->first, upper_first && i == 0);
    else out.push_back(text[i]);  // an invalid byte stays as it was
    i += decoded ? decoded->second : 1;
  }
  return out;
}

}  // namespace

std::string capitalized(std::string_view word) { return mapped_each(word, true); }

std::string unicode_lower(std::string_view text) { return mapped_each(text, false); }

std::optional<std::size_t> cut_after_chars(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0U) == 0x80U) continue;  // continues the character before
    if (chars == max_chars) return i;
    ++chars;
  }
  return std::nullopt;
}

std::string_view first_chars(std::string_view text, std::size_t max_chars) {
  const auto cut = cut_after_chars(text, max_chars);
  return cut ? text.substr(0, *cut) : text;
}

}  // namespace voro
