#include "calls/call_bindings.h"

#include <optional>
#include <string>
#include <vector>

#include "calls/call_commands.h"
#include "calls/call_diagnostics.h"
#include "calls/call_roster.h"
#include "context/commands.h"
#include "protocol/json/record.h"

namespace voro::calls {
namespace {

CaptureHistory screen_history(context::ContextEngine& engine) {
  return [&engine](std::size_t limit) -> Result<std::vector<RosterCapture>, std::string> {
    auto records = engine.history(limit);
    if (!records) return err(records.error().text());
    std::vector<RosterCapture> captures;
    captures.reserve(records->size());
    for (auto& record : *records) {
      captures.push_back(RosterCapture{std::move(record.app_name), std::move(record.window_title),
                                       std::move(record.a11y_text)});
    }
    return captures;
  };
}

}  // namespace

void register_calls_commands(ipc::Dispatcher& commands, CallCommandPorts ports) {
  const Clock& clock = ports.clock;
  using ipc::app_handle;
  using ipc::optional_arg;
  using ipc::state;

  commands.sync(
      "get_call_state",
      [](SharedCallState& calls) -> std::optional<std::string_view> {
        const auto platform = get_call_state(calls);
        if (!platform) return std::nullopt;
        return wire_name(*platform);
      },
      state<SharedCallState>("state"));
  commands.sync(
      "get_detected_call_snapshot",
      [](SharedCallState& calls) { return get_detected_call_snapshot(calls); },
      state<SharedCallState>("state"));
  commands.sync(
      "force_call_end",
      [&clock](ipc::App& app, SharedCallState& calls) {
        AppEventSink events(app);
        return force_call_end(events, calls, clock);
      },
      app_handle(), state<SharedCallState>("state"));
  commands.sync(
      "start_manual_call",
      [&clock](ipc::App& app, SharedCallState& calls) {
        AppEventSink events(app);
        return manual_call_start_inner(events, calls, clock);
      },
      app_handle(), state<SharedCallState>("state"));
  commands.sync(
      "simulate_call_start",
      [&clock](ipc::App& app, SharedCallState& calls) {
        AppEventSink events(app);
        return simulate_call_start(events, calls, clock);
      },
      app_handle(), state<SharedCallState>("state"));
  commands.sync(
      "simulate_call_end",
      [&clock](ipc::App& app, SharedCallState& calls) {
        AppEventSink events(app);
        return simulate_call_end(events, calls, clock);
      },
      app_handle(), state<SharedCallState>("state"));
  commands.sync(
      "current_call_identity",
      [](const std::optional<std::string>& window_title) { return to_json(current_call_identity(window_title)); },
      optional_arg<std::string>("window_title"));
  commands.sync(
      "current_call_candidate_names",
      [](context::ContextHandle& context, const std::optional<std::string>& window_title) {
        return current_call_candidate_names(window_title, screen_history(*context.engine));
      },
      state<context::ContextHandle>("context"), optional_arg<std::string>("window_title"));
  // A task: the probes ask the sound server and list the windows, which the main thread must not wait for.
  commands.async(
      "diagnose_call_detection",
      [ports](SharedCallState& calls, MicOwnerFlag& mic_owner) -> ipc::Task<protocol::json::RawJson> {
        co_return co_await ports.runtime.run_blocking([&] {
          return protocol::json::to_raw(diagnose_call_detection(calls, mic_owner, ports.evidence, ports.scripts));
        });
      },
      state<SharedCallState>("state"), state<MicOwnerFlag>("mic_owner"));
  commands.sync(
      "dump_meeting_accessibility_tree",
      [ports](const std::string& platform) {
        return dump_meeting_accessibility_tree(
            platform, [&](const std::string& script) { return run_diagnostic_osascript(ports.scripts, script); });
      },
      ipc::arg<std::string>("platform"));
}

}  // namespace voro::calls
