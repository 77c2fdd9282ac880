#pragma once
// The process start: logging, the application build (its setup registers the shared states), the event loop.

#include <functional>
#include <string>

#include "base/result.h"
#include "shell/state_registry.h"

namespace voro::shell {

inline constexpr int kBuildFailureExitStatus = 101;

struct App {
  StateRegistry states;
};

using SetupHook = std::function<Result<void, std::string>(App&)>;
using EventLoop = std::function<void(App&)>;

// Registers the shared states that exist before the first command.
void register_initial_states(StateRegistry& states);

// The setup run inside the build.
Result<void, std::string> setup(App& app);

// Builds the application with `hook` and runs `loop`. A failed build prints "error while building Voro: <error>"
// on standard error and answers exit status 101; otherwise 0 once the loop returns.
int run_app(const SetupHook& hook, const EventLoop& loop);

// The program: logging, then run_app with the real setup and the platform's event loop.
int run();

}  // namespace voro::shell
