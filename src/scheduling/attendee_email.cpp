#include "scheduling/attendee_email.h"

#include "base/text.h"

namespace voro::scheduling {

std::optional<std::string> normalize_attendee_email(std::string_view entry) {
  const std::string_view trimmed = trim(entry);
  if (trimmed.empty()) return std::nullopt;
  if (const auto open = trimmed.find('<'); open != std::string_view::npos) {
    if (const auto close = trimmed.find('>', open + 1); close != std::string_view::npos) {
      const std::string_view inner = trim(trimmed.substr(open + 1, close - open - 1));
      if (inner.find('@') != std::string_view::npos) return ascii_lower(inner);
    }
  }
  constexpr std::string_view kWrapping = "<>\"',;";
  std::string_view bare = trimmed;
  while (!bare.empty() && kWrapping.find(bare.front()) != std::string_view::npos) bare.remove_prefix(1);
  while (!bare.empty() && kWrapping.find(bare.back()) != std::string_view::npos) bare.remove_suffix(1);
  if (bare.find('@') == std::string_view::npos || bare.find('.') == std::string_view::npos) return std::nullopt;
  return ascii_lower(bare);
}

}  // namespace voro::scheduling
