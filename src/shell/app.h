#pragma once
// The process start: logging, the application build (its setup registers the shared states), the event loop.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "context/capture_host.h"
#include "ipc/app_handle.h"
#include "net/runtime.h"
#include "notch/notch_environment.h"
#include "platform/desktop_actions.h"
#include "platform/desktop_shell.h"
#include "shell/surface_gate.h"
#include "webapp/generated_context.h"

namespace voro::shell {

inline constexpr int kBuildFailureExitStatus = 101;
inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;

using ContextBuilder = std::function<std::shared_ptr<const webapp::GeneratedContext>()>;

using SetupHook = std::function<Result<void, std::string>(ipc::App&)>;
using EventLoop = std::function<void(ipc::App&)>;

// Registers the shared states that exist before the first command.
void register_initial_states(ipc::StateRegistry& states);

// The notch's environment in the program and in voro-ipc: the real clock and gate, named threads, the shortcuts,
// the session restore on `runtime` and the tray's way to the Records.
std::shared_ptr<notch::NotchEnvironment> program_notch_environment(platform::Pointer& pointer, net::Runtime& runtime);

// The engine's ports in the program: the sound server's and the processes' evidence, the sound server's input
// notices, the ask gateway on `runtime`, screen context on the X11 window list and screen, and the confirmed plans'
// clicks through `elements` (which must live as long as the process).
EnginePorts program_engine_ports(net::Runtime& runtime, platform::UiElements& elements);

// The screen-context ports over `windows` and `screen`, with the OCR helper found when the program was built and
// the notch's assistant state.
context::CapturePorts capture_ports(std::shared_ptr<platform::WindowList> windows,
                                    std::shared_ptr<platform::ScreenCapture> screen);

// The engine step that configures ask (the gateway on `runtime`), then screen context on `capture`; the program
// and voro-ipc both use it.
std::function<Result<void, std::string>(ipc::App&)> configure_ask_and_context_on(net::Runtime& runtime,
                                                                                 context::CapturePorts capture);

// Builds the generated context with `build_context` on a thread with an 8 MiB stack, then the application with
// `hook`, and runs `loop`. A context that cannot be built, or a failed build ("error while building Voro: <error>"),
// is reported in one line on standard error and answers exit status 101; otherwise 0 once the loop returns.
int run_app(const ContextBuilder& build_context, const SetupHook& hook, const EventLoop& loop);

// What the operating system asks of the running program: each opened URL, in order, goes to the deep-link
// handler; a reopen restores the primary window, and a failure to do so is logged.
void handle_run_event(ipc::App& app, const platform::RunEvent& event);

// At exit, before the runtime goes: ends the sessions whose connections must go while the runtime's I/O still
// runs (a live dictation), waiting a few seconds at most.
void end_live_sessions(ipc::App& app);

// The program without a desktop session: run_app with the real setup, then waits for SIGINT or SIGTERM. Logging
// must be set up.
int run_headless();

}  // namespace voro::shell
