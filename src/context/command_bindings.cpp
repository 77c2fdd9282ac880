#include "context/command_bindings.h"

#include <cstdint>
#include <optional>

#include "context/commands.h"

namespace voro::context {

void register_context_commands(ipc::Dispatcher& commands) {
  using ipc::optional_arg;
  using ipc::state;

  commands.sync(
      "get_context_history",
      [](ContextHandle& context, std::optional<std::uint64_t> limit) {
        return get_context_history(*context.engine, limit);
      },
      state<ContextHandle>("context"), optional_arg<std::uint64_t>("limit"));
  commands.sync(
      "voro_context_debug", [](ContextHandle& context) { return voro_context_debug(*context.engine); },
      state<ContextHandle>("context"));
}

}  // namespace voro::context
