#include "context/text_hash.h"

#include <bit>

#include <fmt/format.h>

namespace voro::context {
namespace {

constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr std::uint64_t kSpread = 0x517cc1b727220a95ULL;

std::optional<unsigned> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

std::uint64_t text_hash(std::string_view text) {
  if (text.empty()) return 0;
  std::uint64_t hash = kFnvOffsetBasis;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash * kSpread + static_cast<std::uint64_t>(text.size());
}

std::string format_phash(std::uint64_t phash) { return fmt::format("{:016x}", phash); }

std::optional<std::uint64_t> parse_phash(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = hex_digit(c);
    if (!digit || value > (UINT64_MAX >> 4)) return std::nullopt;
    value = (value << 4) | *digit;
  }
  return value;
}

int hash_distance(std::uint64_t a, std::uint64_t b) { return std::popcount(a ^ b); }

}  // namespace voro::context
