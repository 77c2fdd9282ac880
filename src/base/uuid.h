#pragma once
// Reading UUIDs that arrive as text (token claims, server ids).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace voro {

using Uuid = std::array<std::uint8_t, 16>;

// Accepts the hyphenated form (8-4-4-4-12), the 32 bare hex digits, the hyphenated form in braces and the
// "urn:uuid:" form; hex digits in either case. None for anything else.
std::optional<Uuid> parse_uuid(std::string_view text);

// The hyphenated form in lower case (36 characters).
std::string uuid_text(const Uuid& uuid);

}  // namespace voro
