#include "services/version_parts.h"

#include <charconv>

#include "base/text.h"

namespace voro::services {
namespace {

// Digits with an optional leading '+', no overflow.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<VersionParts> parse_version_parts(std::string_view text) {
  text = trim(text);
  std::array<std::string_view, 3> pieces{"", "", "0"};
  std::size_t count = 0;
  for (std::size_t start = 0; count < 3;) {
    const std::size_t dot = text.find('.', start);
    pieces[count++] = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (count < 2) return std::nullopt;
  pieces[2] = pieces[2].substr(0, pieces[2].find_first_of("-+"));
  VersionParts parts{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto number = parse_number(pieces[i]);
    if (!number) return std::nullopt;
    parts[i] = *number;
  }
  return parts;
}

bool pending_is_ahead(std::string_view pending, std::string_view running) {
  const auto pending_parts = parse_version_parts(pending);
  const auto running_parts = parse_version_parts(running);
  if (pending_parts && running_parts) return *pending_parts > *running_parts;
  return !trim(pending).empty() && trim(pending) != trim(running);
}

}  // namespace voro::services
