#pragma once
// Small text helpers shared by every folder.

#include <string>
#include <string_view>

namespace voro {

bool is_valid_utf8(std::string_view text);
// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string to_valid_utf8(std::string_view bytes);
// Removes Unicode white space at both ends (ASCII white space and the other Unicode spaces).
std::string_view trim(std::string_view text);
std::string ascii_lower(std::string_view text);

}  // namespace voro
