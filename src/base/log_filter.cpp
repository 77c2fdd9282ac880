#include "base/log_filter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace voro::log {
namespace {

struct LevelName {
  std::string_view name;
  std::optional<Level> level;
};

constexpr std::array<LevelName, 6> kLevels{{{"trace", Level::Trace},
                                            {"debug", Level::Debug},
                                            {"info", Level::Info},
                                            {"warn", Level::Warn},
                                            {"error", Level::Error},
                                            {"off", std::nullopt}}};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::optional<std::optional<Level>> parse_level(std::string_view text) {
  const std::string name = lower(text);
  for (const auto& entry : kLevels) {
    if (entry.name == name) return entry.level;
  }
  return std::nullopt;
}

bool valid_target(std::string_view target) {
  if (target.empty()) return false;
  return std::all_of(target.begin(), target.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == ':' || c == '-' || c == '.';
  });
}

// A target covers itself and the targets below it.
bool covers(std::string_view directive_target, std::string_view target) {
  if (directive_target.empty()) return true;
  if (!target.starts_with(directive_target)) return false;
  return target.size() == directive_target.size() || target.substr(directive_target.size()).starts_with("::");
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  return "INFO";
}

bool Filter::enabled(Level level, std::string_view target) const {
  const Directive* best = nullptr;
  for (const auto& directive : directives_) {
    if (!covers(directive.target, target)) continue;
    // Later directives win ties, so appended directives override earlier ones for the same target.
    if (best == nullptr || directive.target.size() >= best->target.size()) best = &directive;
  }
  if (best == nullptr || !best->level) return false;
  return level >= *best->level;
}

std::optional<std::vector<Directive>> parse_directives(std::string_view text) {
  std::vector<Directive> directives;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto comma = text.find(',', start);
    const auto piece = trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    if (piece.empty()) continue;
    const auto equals = piece.find('=');
    if (equals == std::string_view::npos) {
      if (auto level = parse_level(piece)) {
        directives.push_back({"", *level});
      } else if (valid_target(piece)) {
        directives.push_back({std::string(piece), Level::Trace});
      } else {
        return std::nullopt;
      }
      continue;
    }
    const auto target = trim(piece.substr(0, equals));
    const auto level = parse_level(trim(piece.substr(equals + 1)));
    if (!valid_target(target) || !level) return std::nullopt;
    directives.push_back({std::string(target), *level});
  }
  return directives;
}

Filter choose_filter(const std::optional<std::string>& variable) {
  std::optional<std::vector<Directive>> chosen;
  if (variable && lower(*variable).find(kWebSocketLibrary) == std::string::npos) {
    chosen = parse_directives(*variable);
  }
  // A variable without a single directive ("", " , ") is no choice at all: the default applies, as when unset.
  if (!chosen || chosen->empty()) chosen = parse_directives(kDefaultFilter);
  for (const auto target : kWebSocketTargets) chosen->push_back({std::string(target), std::nullopt});
  return Filter(std::move(*chosen));
}

}  // namespace voro::log
