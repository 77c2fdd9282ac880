#pragma once
// The surface gate and the background engine. A signed-in account whose onboarding is finished gets the notch
// home and the engine; anyone else gets the onboarding window with the notch hidden and its shortcuts released.
// The engine (call detection with its wake sources and the notch shortcuts) starts once per process.
//
//   shell::install_surface_gate(app, {.evidence = ..., .input = ...});   // at start-up, before the first surface
//   shell::apply_surface(app);                                            // any thread

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "calls/call_state.h"
#include "calls/detector_wake.h"
#include "ipc/app_handle.h"
#include "platform/call_evidence.h"
#include "platform/input_activity.h"

namespace voro::shell {

inline constexpr std::string_view kCoreStartedLog = "Voro core started — notch + guide + gateway + call detection";

// What the engine creates and hands to call detection and its wake sources.
struct EngineWiring {
  std::shared_ptr<calls::SharedCallState> calls;
  std::shared_ptr<calls::MicOwnerFlag> mic_owner;
  std::shared_ptr<calls::DetectorWake> wake;
};
using EngineStarter = std::function<void(ipc::App&, const EngineWiring&)>;

// Call detection on `evidence` and the microphone listener on `input`. The listener runs for the rest of the
// process; the detector until stop_call_detection.
EngineStarter detect_calls_with(std::shared_ptr<platform::CallEvidence> evidence,
                                std::shared_ptr<platform::InputActivityMonitor> input);
// At exit, before the windows and the application go: ends the detector's thread, which emits through them.
// Nothing to do when the engine never started.
void stop_call_detection(ipc::App& app);

struct EnginePorts {
  EngineStarter start_detection{};
  // The engine's configure steps, each success when left empty: the ask gateway and the screen context (which
  // starts reading the screen, so nothing calls it before the engine or onboarding's permission step); the guide
  // window (only with "buddy_window" on); the act planner.
  std::function<Result<void, std::string>(ipc::App&)> configure_ask_and_context{};
  std::function<Result<void, std::string>(ipc::App&)> configure_guide{};
  std::function<Result<void, std::string>(ipc::App&)> configure_act{};
  // Wake sources beyond the microphone: application launches and the calendar pre-arm. Called once, after call
  // detection started.
  EngineStarter start_wake_sources{};
};

// Present once the engine has started; every later start_voro returns at once.
struct CoreStarted {};

// Registers the engine's ports and installs the gate, the primary-window restore and the ask services on `app`,
// where the run events, onboarding, team and shortcut code reach them.
void install_surface_gate(ipc::App& app, EnginePorts ports);

// Each runs on the main thread: called from another thread, it is handed to the main thread and its answer
// awaited, so two first starts of the engine never overlap.
Result<void, std::string> apply_surface(ipc::App& app);
// The gate for a reopen or an accepted invitation; signed in, it also opens the app's "home" section.
Result<void, std::string> restore_primary_window(ipc::App& app);
// Starts the engine once; a failed start registers and starts nothing and is tried whole again next time. A screen
// context that cannot start fails nothing: it is logged and the rest starts without it.
Result<void, std::string> start_voro(ipc::App& app);
Result<void, std::string> ensure_ask_services(ipc::App& app);

}  // namespace voro::shell
