#pragma once
// The 64-bit hash of a capture's text (its "phash") and its stored form. Near-identical texts are found by the
// Hamming distance between hashes, so the stored form must round-trip exactly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace voro::context {

// FNV-1a 64 of the UTF-8 bytes, multiplied by 0x517cc1b727220a95 and increased by the byte length (mod 2^64).
// The empty text hashes to 0.
std::uint64_t text_hash(std::string_view text);

// Exactly 16 lower-case hexadecimal digits, zero-padded.
std::string format_phash(std::uint64_t phash);

// A stored hash: hexadecimal digits in either case after an optional "+". None when empty, not hexadecimal, or
// beyond 64 bits.
std::optional<std::uint64_t> parse_phash(std::string_view text);

// The number of bits in which two hashes differ.
int hash_distance(std::uint64_t a, std::uint64_t b);

}  // namespace voro::context
