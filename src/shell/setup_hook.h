#pragma once
// The setup hook: everything that runs once inside the build, before any window can call a command. It checks
// the identity, reads the stored session and flags, configures the windows' owners, registers the shared states,
// restores the session within 5 s, lets the surface gate choose the first surface and starts the background
// tasks. The program and voro-ipc both run it, on their own ports.

#include <chrono>
#include <functional>
#include <string>

#include "base/result.h"
#include "ipc/app_handle.h"
#include "net/runtime.h"
#include "platform/content_protection.h"
#include "shell/surface_gate.h"

namespace voro::shell {

inline constexpr std::chrono::seconds kRestoreWaitLimit{5};

struct SetupPorts {
  net::Runtime& runtime;                 // the restore, the deferred promotion, the feature refresh, the keeper
  platform::ContentProtection& windows;  // the preferences' content protection
  EnginePorts engine;
  // Registers the updater's state and, where the program checks for updates, starts it.
  std::function<void(ipc::App&)> start_updater;
};

// Part of the build: the first failure (identity, session service, a configure step, the first surface) is the
// error that stops start-up. The notch's environment must be registered before.
Result<void, std::string> setup(ipc::App& app, SetupPorts ports);

}  // namespace voro::shell
