#pragma once
// Every IPC command the web interface may invoke, with how it runs. The list is closed: a name outside it is
// unknown, and a subsystem registering a handler must match the name and kind given here.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace voro::ipc {

enum class CommandKind : std::uint8_t {
  Sync,         // runs at once on the main thread
  Async,        // runs as a task on the runtime; arguments are read inside the task
  AsyncNoArgs,  // runs as a task that reads no argument or state; keys sent with it are ignored
};

struct CommandSpec {
  std::string_view name;
  CommandKind kind;
};

// Sorted by name.
std::span<const CommandSpec> command_table();
std::optional<CommandKind> command_kind(std::string_view name);

}  // namespace voro::ipc
