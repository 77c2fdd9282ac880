#pragma once
// How the application opens, starts and controls the screen-context engine, and the handlers of its commands.
// The application supplies what lies outside this folder through CaptureHost.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/voro_state.h"
#include "context/engine.h"

namespace voro::context {

// The shared state through which every feature reaches the application's one engine. Registered once; the
// engine lives until the process ends.
struct ContextHandle {
  std::shared_ptr<ContextEngine> engine;
};

// The assistant state shown by the notch and the tray.
class AssistantState {
 public:
  virtual ~AssistantState() = default;
  // Stores the state and shows it; the error is the display text of a failed refresh.
  virtual Result<void, std::string> set_voro_state(VoroState state) = 0;
};

class CaptureHost {
 public:
  virtual ~CaptureHost() = default;
  // The registered engine; null until configure first succeeds.
  virtual std::shared_ptr<ContextEngine> registered_engine() = 0;
  // Registers the engine unless one already is (two first configures may race); the first registration stays.
  virtual void register_engine(std::shared_ptr<ContextEngine> engine) = 0;
  // The desktop ports, diagnostics and clock for a new engine.
  virtual EngineSetup engine_setup() = 0;
  // Whether screen capture is permitted, asked without prompting the user.
  virtual bool screen_recording_granted() = 0;
  // A tiny real screen capture; false (and the diagnostics marked degraded) when it does not work.
  virtual bool probe_screen_recording(EngineDiagnostics& diagnostics) = 0;
  // Tells the web interface that capture does not work although permitted ("voro://context-degraded", true).
  virtual void emit_context_degraded() = 0;
  // Null while the notch has not registered its state.
  virtual AssistantState* assistant_state() = 0;
};

inline constexpr std::uint64_t kDefaultHistoryLimit = 20;

// Opens the engine on the context database and registers it, unless one is registered; then starts capture when
// permitted. The error is the engine's text ("database: ..."); a later call tries again.
Result<void, std::string> configure(CaptureHost& host);

// Starts background capture when screen capture is permitted, reports capture that does not work, and shows the
// capturing state unless the user paused. Without permission, background capture is held until a later call
// finds it granted. Needs a registered engine.
Result<void, std::string> start_capture_if_permitted(CaptureHost& host);

// Command "set_capture_paused": the new assistant state (its wire name is the command's answer); fails only
// when the notch cannot show the state, with its text.
Result<VoroState, std::string> set_capture_paused(CaptureHost& host, ContextEngine& engine, bool paused);

// Command "get_context_history": up to `limit` (20 when absent) captures, newest first, as a JSON array.
Result<nlohmann::ordered_json, std::string> get_context_history(ContextEngine& engine,
                                                                std::optional<std::uint64_t> limit);

// Command "voro_context_debug": the engine's debug status.
nlohmann::ordered_json voro_context_debug(ContextEngine& engine);

}  // namespace voro::context
