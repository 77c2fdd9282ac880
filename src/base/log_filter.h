#pragma once
// Filter directives: "level" sets the default, "target=level" sets a target and everything below it
// ("a" covers "a::b"); a bare target enables all its levels. The most specific matching target wins.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"

namespace voro::log {

struct Directive {
  std::string target;  // empty: the default for all targets
  std::optional<Level> level;  // none: off
};

class Filter {
 public:
  explicit Filter(std::vector<Directive> directives) : directives_(std::move(directives)) {}
  bool enabled(Level level, std::string_view target) const;
  const std::vector<Directive>& directives() const { return directives_; }

 private:
  std::vector<Directive> directives_;
};

inline constexpr std::string_view kDefaultFilter = "info,voro_desktop_lib=debug";
// Our WebSocket transport's log targets; they are always switched off, and a filter naming the library is ignored.
inline constexpr std::string_view kWebSocketLibrary = "beast";
inline constexpr std::string_view kWebSocketTargets[] = {"beast", "beast_websocket"};

// Strict parse: any invalid directive rejects the whole text.
std::optional<std::vector<Directive>> parse_directives(std::string_view text);

// The filter for a value of the filter variable (none when unset), with the WebSocket targets switched off.
Filter choose_filter(const std::optional<std::string>& variable);

}  // namespace voro::log
