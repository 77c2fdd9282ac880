#include "webapp/command_permissions.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "base/text.h"

namespace voro::webapp {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

Result<void, std::string> not_allowed(std::string_view command) {
  return err(fmt::format("Command {} not allowed by ACL", command));
}

// Glob match where "*" matches any run of characters (the empty one included) and everything else itself.
bool glob_matches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

CommandPermissions::CommandPermissions(std::span<const generated::CommandGrant> grants,
                                       std::span<const std::string_view> opener_scope)
    : grants_(grants), opener_scope_(opener_scope) {
  const auto out_of_order = std::adjacent_find(grants.begin(), grants.end(), [](const auto& a, const auto& b) {
    return a.command >= b.command;
  });
  if (out_of_order != grants.end()) {
    throw std::invalid_argument(fmt::format("the access list is not sorted at {}", out_of_order->command));
  }
}

CommandPermissions CommandPermissions::embedded() {
  return CommandPermissions(generated::command_grants(), generated::opener_scope());
}

Result<void, std::string> CommandPermissions::check(const IpcCaller& caller, std::string_view command) const {
  if (caller.origin != kAppOrigin || !caller.main_frame) return not_allowed(command);
  if (!command.starts_with(kPluginPrefix)) return {};
  const auto grant = std::lower_bound(grants_.begin(), grants_.end(), command,
                                      [](const generated::CommandGrant& g, std::string_view name) {
                                        return g.command < name;
                                      });
  if (grant == grants_.end() || grant->command != command) return not_allowed(command);
  const bool granted = std::find(grant->windows.begin(), grant->windows.end(), caller.window_label) !=
                       grant->windows.end();
  return granted ? Result<void, std::string>{} : not_allowed(command);
}

bool CommandPermissions::opener_allows(std::string_view url) const {
  const std::size_t scheme_end = std::min(url.find(':'), url.size());
  const std::string normalized = ascii_lower(url.substr(0, scheme_end)) + std::string(url.substr(scheme_end));
  return std::any_of(opener_scope_.begin(), opener_scope_.end(),
                     [&](std::string_view pattern) { return glob_matches(pattern, normalized); });
}

}  // namespace voro::webapp
