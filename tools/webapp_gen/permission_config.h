#pragma once
// The command permissions: which shell and plug-in commands each window may call, resolved from the permission
// configuration into one access list keyed by the full command name ("plugin:<plug-in>|<command>").

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace voro::webapp_gen {

struct PermissionTable {
  std::map<std::string, std::set<std::string>> windows_by_command;  // sorted by command name
  std::vector<std::string> opener_scope;                            // URL patterns, as configured
};

// Reads the configuration:
//   {"grants": [{"windows": [label, ...], "commands": {plug-in: [command, ...], ...}}, ...],
//    "opener_scope": [pattern, ...]}
// Grants of one command to several window lists merge into one. Throws std::runtime_error naming the fault for
// malformed JSON, unknown keys, empty lists and names outside [a-z0-9_-] (window labels may also hold capitals).
PermissionTable read_permission_config(std::string_view json_text);

std::string permission_table_source(const PermissionTable& table);

}  // namespace voro::webapp_gen
