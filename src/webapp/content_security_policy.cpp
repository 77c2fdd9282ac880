#include "webapp/content_security_policy.h"

#include <algorithm>
#include <vector>

namespace voro::webapp {
namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

bool is_policy_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string> split_on_space(std::string_view text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && is_policy_space(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !is_policy_space(text[pos])) ++pos;
    if (pos > start) words.emplace_back(text.substr(start, pos - start));
  }
  return words;
}

std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  std::size_t pos = 0;
  while (pos <= policy.size()) {
    const std::size_t end = std::min(policy.find(';', pos), policy.size());
    auto words = split_on_space(policy.substr(pos, end - pos));
    if (!words.empty()) {
      Directive directive{std::move(words.front()), {}};
      directive.sources.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
      directives.push_back(std::move(directive));
    }
    pos = end + 1;
  }
  return directives;
}

void add_source(Directive& directive, std::string_view source) {
  if (std::find(directive.sources.begin(), directive.sources.end(), source) == directive.sources.end()) {
    directive.sources.emplace_back(source);
  }
}

}  // namespace

std::string page_content_security_policy(std::string_view policy, std::span<const std::string_view> script_hashes) {
  auto directives = parse_policy(policy);
  auto script_src = std::find_if(directives.begin(), directives.end(),
                                 [](const Directive& directive) { return directive.name == "script-src"; });
  if (script_src == directives.end()) script_src = directives.insert(directives.end(), Directive{"script-src", {}});
  add_source(*script_src, "'self'");
  for (const auto hash : script_hashes) add_source(*script_src, hash);

  std::string out;
  for (const auto& directive : directives) {
    if (!out.empty()) out += "; ";
    out += directive.name;
    for (const auto& source : directive.sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

}  // namespace voro::webapp
