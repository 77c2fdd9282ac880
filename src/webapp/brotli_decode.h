#pragma once
// Decoding of one embedded asset's brotli stream.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace voro::webapp {

// The decoded bytes, or nothing when `stream` is not one complete brotli stream (corrupt, truncated, or followed
// by stray bytes).
std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream);

}  // namespace voro::webapp
