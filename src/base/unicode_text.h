#pragma once
// Unicode-aware pieces of text handling that the request and name rules need: character classes and case mapping
// by the Unicode tables, over UTF-8 text. Invalid bytes count as U+FFFD and are copied through unchanged.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voro {

// A letter (Alphabetic) or a number (decimal digits, letter numbers and other numbers).
bool is_alphanumeric(char32_t c);

// The pieces of `text` between the characters for which `is_separator` holds, without the empty ones.
std::vector<std::string_view> split_at(std::string_view text, const std::function<bool(char32_t)>& is_separator);

// The first character upper-cased and every following one lower-cased, each by its full Unicode mapping on its
// own (one character may become several: "ß" upper-cases to "SS").
std::string capitalized(std::string_view word);

// Every character lower-cased by its full Unicode mapping on its own.
std::string unicode_lower(std::string_view text);

// The byte length of the first `max_chars` characters of valid UTF-8 text, or none when it has no more.
std::optional<std::size_t> cut_after_chars(std::string_view text, std::size_t max_chars);
// The first `max_chars` characters of valid UTF-8 text; all of it when it has no more.
std::string_view first_chars(std::string_view text, std::size_t max_chars);

}  // namespace voro
