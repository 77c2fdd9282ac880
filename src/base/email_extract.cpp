#include "base/email_extract.h"

#include <algorithm>

namespace voro {
namespace {

bool is_ascii_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_local_char(char c) { return is_ascii_alnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-'; }
bool is_domain_char(char c) { return is_ascii_alnum(c) || c == '.' || c == '-'; }

}  // namespace

std::optional<std::string> extract_email_from_text(std::string_view text) {
  for (auto at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    std::size_t begin = at;
    while (begin > 0 && is_local_char(text[begin - 1])) --begin;
    std::size_t end = at + 1;
    while (end < text.size() && is_domain_char(text[end])) ++end;

    const auto local = text.substr(begin, at - begin);
    const auto domain = text.substr(at + 1, end - at - 1);
    const auto last_dot = domain.rfind('.');
    if (local.empty() || domain.empty() || last_dot == std::string_view::npos) continue;
    const auto last_label = domain.substr(last_dot + 1);
    if (last_label.size() < 2 || !std::all_of(last_label.begin(), last_label.end(), is_ascii_letter)) continue;
    return std::string(text.substr(begin, end - begin));
  }
  return std::nullopt;
}

}  // namespace voro
