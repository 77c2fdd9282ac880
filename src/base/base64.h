#pragma once
// Base64 (RFC 4648), in the URL-safe and in the standard alphabet. Decoding is strict: every symbol must belong to the alphabet, the
// unused low bits of the last symbol must be zero and padding must be exactly what the length calls for, so one
// text has one reading.

#include <optional>
#include <string>
#include <string_view>

namespace voro {

enum class Base64Padding : unsigned char {
  None,       // no "=" allowed; a length of 4n+1 symbols is refused
  Canonical,  // "=" required up to a multiple of four symbols
};

// The URL-safe alphabet ("-" and "_"), without padding.
std::string base64url_encode(std::string_view bytes);

// The URL-safe alphabet ("-" and "_" in place of "+" and "/"). None when the text is not valid base64url.
std::optional<std::string> base64url_decode(std::string_view text, Base64Padding padding);

// The standard alphabet ("+" and "/"), padded with "=" to a multiple of four symbols.
std::string base64_encode(std::string_view bytes);

// The standard alphabet ("+" and "/") with the padding required. None when the text is not valid base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace voro
