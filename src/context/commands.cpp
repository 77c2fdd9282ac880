#include "context/commands.h"

#include <string_view>
#include <utility>

#include "base/app_paths.h"
#include "context/diagnostics.h"

namespace voro::context {
namespace {

constexpr std::string_view kRefusedAfterStart = "Screen Recording was refused as capture started";

// Whether the started engine can read the screen: permitted when asked again and the probe works. Every "no"
// marks the diagnostics degraded, so that the debug status never disagrees with the degraded event; the second
// question alone can say no (a display connection refused at that moment), and the probe would not run then.
bool screen_readable(CaptureHost& host, EngineDiagnostics& diagnostics) {
  if (!host.screen_recording_granted()) {
    mark_screen_recording_degraded(&diagnostics, kRefusedAfterStart);
    return false;
  }
  return host.probe_screen_recording(diagnostics);
}

void start_capture(CaptureHost& host, ContextEngine& engine) {
  if (!host.screen_recording_granted()) {
    engine.hold_for_permission();
    return;
  }
  // The only start failure is "engine already running", which counts as started here.
  (void)engine.start();
  // Checked again only when capture has just started, came back from a permission hold or did not work last time.
  if (!engine.screen_confirmed()) {
    const bool readable = screen_readable(host, engine.diagnostics());
    engine.set_screen_confirmed(readable);
    if (!readable) host.emit_context_degraded();
  }
  engine.release_permission_hold();
  // A granted permission ends only the permission hold: a pause the user asked for stays, and so does its state.
  if (auto* state = host.assistant_state(); state != nullptr && !engine.user_paused()) {
    (void)state->set_voro_state(VoroState::Capturing);
  }
}

}  // namespace

Result<void, std::string> configure(CaptureHost& host) {
  if (!host.registered_engine()) {
    auto engine = ContextEngine::open(context_db_path(), host.engine_setup());
    if (!engine) return err(engine.error().text());
    host.register_engine(std::move(engine).value());
  }
  return start_capture_if_permitted(host);
}

Result<void, std::string> start_capture_if_permitted(CaptureHost& host) {
  const auto engine = host.registered_engine();
  if (!engine) return err(std::string("screen context is not configured"));
  start_capture(host, *engine);
  return {};
}

Result<VoroState, std::string> set_capture_paused(CaptureHost& host, ContextEngine& engine, bool paused) {
  if (paused) {
    engine.pause();
  } else {
    start_capture(host, engine);
    engine.resume();
  }
  const auto state = paused ? VoroState::Paused : VoroState::Capturing;
  if (auto* assistant = host.assistant_state(); assistant != nullptr) {
    if (auto shown = assistant->set_voro_state(state); !shown) return err(shown.error());
  }
  return state;
}

Result<nlohmann::ordered_json, std::string> get_context_history(ContextEngine& engine,
                                                                std::optional<std::uint64_t> limit) {
  auto records = engine.history(limit.value_or(kDefaultHistoryLimit));
  if (!records) return err(records.error().text());
  auto list = nlohmann::ordered_json::array();
  for (const auto& record : *records) list.push_back(to_json(record));
  return list;
}

nlohmann::ordered_json voro_context_debug(ContextEngine& engine) { return to_json(engine.debug_status()); }

}  // namespace voro::context
