#include "webapp_gen/permission_config.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "webapp_gen/cpp_source.h"

namespace voro::webapp_gen {
namespace {

using nlohmann::json;

[[noreturn]] void fail(std::string_view what) {
  throw std::runtime_error(fmt::format("permission configuration: {}", what));
}

bool is_name(std::string_view text, bool capitals_allowed) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           (capitals_allowed && c >= 'A' && c <= 'Z');
  });
}

void expect_keys(const json& object, std::string_view where, std::initializer_list<std::string_view> keys) {
  if (!object.is_object()) fail(fmt::format("{} must be an object", where));
  for (const auto& [key, value] : object.items()) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      fail(fmt::format("unknown key \"{}\" in {}", key, where));
    }
  }
}

std::vector<std::string> names(const json& list, std::string_view where, bool capitals_allowed) {
  if (!list.is_array() || list.empty()) fail(fmt::format("{} must be a non-empty list", where));
  std::vector<std::string> out;
  for (const auto& item : list) {
    if (!item.is_string() || !is_name(item.get<std::string>(), capitals_allowed)) {
      fail(fmt::format("{} holds the invalid name {}", where, item.dump()));
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

PermissionTable read_permission_config(std::string_view json_text) {
  const json config = json::parse(json_text, nullptr, false);
  if (config.is_discarded()) fail("not valid JSON");
  expect_keys(config, "the configuration", {"grants", "opener_scope"});
  if (!config.contains("grants") || !config["grants"].is_array()) fail("\"grants\" must be a list");

  PermissionTable table;
  for (const auto& grant : config["grants"]) {
    expect_keys(grant, "a grant", {"windows", "commands"});
    if (!grant.contains("windows") || !grant.contains("commands")) fail("a grant needs \"windows\" and \"commands\"");
    const auto windows = names(grant["windows"], "\"windows\"", true);
    if (!grant["commands"].is_object() || grant["commands"].empty()) fail("\"commands\" must be a non-empty object");
    for (const auto& [plugin, commands] : grant["commands"].items()) {
      if (!is_name(plugin, false)) fail(fmt::format("invalid plug-in name \"{}\"", plugin));
      for (const auto& command : names(commands, fmt::format("the commands of \"{}\"", plugin), false)) {
        table.windows_by_command[fmt::format("plugin:{}|{}", plugin, command)].insert(windows.begin(), windows.end());
      }
    }
  }
  if (config.contains("opener_scope")) {
    const auto& scope = config["opener_scope"];
    if (!scope.is_array()) fail("\"opener_scope\" must be a list");
    for (const auto& pattern : scope) {
      if (!pattern.is_string() || pattern.get<std::string>().empty()) fail("an opener pattern must be a text");
      table.opener_scope.push_back(pattern.get<std::string>());
    }
  }
  return table;
}

std::string permission_table_source(const PermissionTable& table) {
  // Commands granted to the same windows share one label list.
  std::vector<std::set<std::string>> window_lists;
  for (const auto& [command, windows] : table.windows_by_command) {
    if (std::find(window_lists.begin(), window_lists.end(), windows) == window_lists.end()) {
      window_lists.push_back(windows);
    }
  }

  std::string out = generated_file_header("The command permissions: plug-in commands by window, and the opener scope.");
  out += "#include \"webapp/generated_tables.h\"\n\n";
  out += "namespace voro::webapp::generated {\nnamespace {\n\n";
  for (std::size_t i = 0; i < window_lists.size(); ++i) {
    const std::vector<std::string> labels(window_lists[i].begin(), window_lists[i].end());
    out += string_view_array(fmt::format("kWindows{}", i), labels);
  }
  if (!table.windows_by_command.empty()) {
    out += "\nconstexpr CommandGrant kCommandGrants[] = {\n";
    for (const auto& [command, windows] : table.windows_by_command) {
      const auto list = std::find(window_lists.begin(), window_lists.end(), windows) - window_lists.begin();
      out += fmt::format("    {{{}, kWindows{}}},\n", cpp_string_literal(command), list);
    }
    out += "};\n\n";
  }
  out += string_view_array("kOpenerScope", table.opener_scope);
  out += "\n}  // namespace\n\n";
  out += fmt::format("std::span<const CommandGrant> command_grants() {{ return {}; }}\n",
                     span_of("kCommandGrants", table.windows_by_command.size()));
  out += fmt::format("std::span<const std::string_view> opener_scope() {{ return {}; }}\n",
                     span_of("kOpenerScope", table.opener_scope.size()));
  out += "\n}  // namespace voro::webapp::generated\n";
  return out;
}

}  // namespace voro::webapp_gen
