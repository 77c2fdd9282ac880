#pragma once
// The guide: a small round pointer window (`buddy`) that leaves the bottom of the notch, flies with an easing
// curve to a point an answer names, holds there and disappears. Targets are fractions of a screen area (see
// guide_display.h), moved onto the nearest matching control first (guide_snap.h). Everything is switched by the
// "buddy_window" flag, and every step copes with a program that declares no guide window.
//
//   notch::fly_to_target(app, protocol::GuideTarget{0.5f, 0.5f, "Send"});   // returns at once; flies on a task
//
// Events: `voro://guide` {label, phase} with phase "start" as the flight begins, "arrived" on the target, and
// "end" (label null) once the guide is hidden again. A flight that fails stops where it is and only logs.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "ipc/app_handle.h"
#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "notch/guide_display.h"
#include "platform/desktop_shell.h"
#include "platform/displays.h"
#include "platform/script_runner.h"
#include "protocol/completion.h"

namespace voro::notch {

// What the guide reaches outside the windows, registered once at start-up: the runtime its flights run on, the
// displays it maps targets into, and the runner of the desktop scripts that find the controls.
struct GuideEnvironment {
  net::Runtime& runtime;
  platform::Displays& displays;
  platform::ScriptRunner& scripts;
};

inline constexpr std::string_view kGuideWindowLabel = "buddy";
inline constexpr std::string_view kGuideEvent = "voro://guide";
// The guide window's side in logical points.
inline constexpr std::uint32_t kGuideSize = 64;
inline constexpr int kEasingSteps = 28;
inline constexpr std::chrono::milliseconds kStepPause{14};
inline constexpr std::chrono::milliseconds kArrivalHold{4500};
inline constexpr std::chrono::milliseconds kGridPause{900};

// At the engine's start with the flag on: sizes and hides the guide window, or warns that none is declared.
Result<void, std::string> configure_guide(ipc::App& app);
// Starts a flight to `target` on the runtime and returns; nothing happens with the flag off or without a
// registered environment.
void fly_to_target(ipc::App& app, protocol::GuideTarget target);

// Main thread. Where a flight starts: the guide's top-left that centres it on the notch's bottom edge, kept at
// zero or beyond on both axes.
Result<platform::PhysicalPosition, std::string> notch_anchor(ipc::App& app);
// Main thread. The guide's top-left that centres it on (x, y), clamped to [0, 1], of `bounds`, or of the notch's
// monitor when there are none.
Result<platform::PhysicalPosition, std::string> normalized_to_physical(ipc::App& app,
                                                                       const std::optional<CaptureBounds>& bounds,
                                                                       float x, float y);
// Main thread. Half the guide window's side in physical pixels; 32 when the window or its scale cannot be read.
std::int32_t guide_half_physical(ipc::App& app);

// `voro_guide_calibrate` and `voro_guide_calibrate_grid`; the grid's pauses run on `runtime`.
void register_guide_commands(ipc::Dispatcher& commands, net::Runtime& runtime);

}  // namespace voro::notch
