#include "webapp_gen/inline_scripts.h"

#include <cctype>
#include <optional>

namespace voro::webapp_gen {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from) {
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (equals_ignoring_case(text.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

struct StartTag {
  std::size_t end;  // just past the closing '>'
  bool has_src;
};

// Reads the attributes of a start tag from `pos` (just past the tag name) to its '>'; quoted values may hold '>'.
std::optional<StartTag> read_start_tag(std::string_view html, std::size_t pos) {
  bool has_src = false;
  while (pos < html.size()) {
    const char c = html[pos];
    if (c == '>') return StartTag{pos + 1, has_src};
    if (is_space(c) || c == '/') {
      ++pos;
      continue;
    }
    const std::size_t name_start = pos;
    while (pos < html.size() && !is_space(html[pos]) && html[pos] != '=' && html[pos] != '>' && html[pos] != '/') {
      ++pos;
    }
    has_src = has_src || equals_ignoring_case(html.substr(name_start, pos - name_start), "src");
    while (pos < html.size() && is_space(html[pos])) ++pos;
    if (pos >= html.size() || html[pos] != '=') continue;
    ++pos;
    while (pos < html.size() && is_space(html[pos])) ++pos;
    if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
      const std::size_t close = html.find(html[pos], pos + 1);
      if (close == std::string_view::npos) return std::nullopt;
      pos = close + 1;
    } else {
      while (pos < html.size() && !is_space(html[pos]) && html[pos] != '>') ++pos;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string_view> inline_scripts(std::string_view html) {
  constexpr std::string_view kOpen = "<script";
  constexpr std::string_view kClose = "</script";
  std::vector<std::string_view> scripts;
  std::size_t pos = 0;
  while ((pos = find_ignoring_case(html, kOpen, pos)) != std::string_view::npos) {
    const std::size_t after_name = pos + kOpen.size();
    // "<scripts>" or "<script-x>" is another element.
    if (after_name < html.size() && !is_space(html[after_name]) && html[after_name] != '>' && html[after_name] != '/') {
      pos = after_name;
      continue;
    }
    const auto tag = read_start_tag(html, after_name);
    if (!tag) break;
    const std::size_t close = find_ignoring_case(html, kClose, tag->end);
    if (close == std::string_view::npos) break;
    if (!tag->has_src) scripts.push_back(html.substr(tag->end, close - tag->end));
    pos = close + kClose.size();
  }
  return scripts;
}

}  // namespace voro::webapp_gen
