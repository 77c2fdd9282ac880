#include "context/command_bindings.h"

#include <cstdint>
#include <optional>

#include "context/capture_host.h"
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
      "set_capture_paused",
      [](ipc::App& app, ContextHandle& context, bool paused) -> Result<std::string, std::string> {
        const auto host = app.states.get<CaptureHost>();
        if (!host) return err(std::string("screen context is not configured"));
        auto state = set_capture_paused(*host, *context.engine, paused);
        if (!state) return err(std::move(state.error()));
        return std::string(wire_name(*state));
      },
      ipc::app_handle(), state<ContextHandle>("context"), ipc::arg<bool>("paused"));
  commands.sync(
      "voro_context_debug", [](ContextHandle& context) { return voro_context_debug(*context.engine); },
      state<ContextHandle>("context"));
}

}  // namespace voro::context
