#pragma once
// Small text helpers shared by every folder.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace voro {

bool is_valid_utf8(std::string_view text);
// The number of characters (Unicode scalar values) of UTF-8 text; each byte of an invalid sequence counts as one.
std::size_t scalar_count(std::string_view text);
// The code point that starts at byte `i` and its length in bytes; none when the sequence there is not valid UTF-8.
std::optional<std::pair<char32_t, std::size_t>> decode_utf8_at(std::string_view text, std::size_t i);
// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t c);
// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string to_valid_utf8(std::string_view bytes);
// The first `limit` bytes of valid UTF-8 text, moved back to a character boundary so no character is split.
std::string_view cut_at_char_boundary(std::string_view text, std::size_t limit);
// The Unicode White_Space characters: ASCII white space, next line, no-break space and the other Unicode spaces.
bool is_white_space(char32_t c);
// Removes Unicode white space at both ends (ASCII white space and the other Unicode spaces).
std::string_view trim(std::string_view text);
std::string ascii_lower(std::string_view text);
bool contains(std::string_view text, std::string_view part);
// Every occurrence of `from` (non-empty) replaced by `to`, scanning left to right past each replacement.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace voro
