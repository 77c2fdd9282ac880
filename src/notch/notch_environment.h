#pragma once
// What the notch reaches outside itself: the clock every wait goes through, the pointer, the gate that says the
// notch may be shown, the way its watcher threads start, and what its shortcuts and tray reach outside the notch.
// Registered once at start-up; without it the notch uses the real clock, no pointer and the real gate.

#include <functional>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/result.h"
#include "ipc/app_handle.h"
#include "platform/desktop_shell.h"
#include "platform/pointer.h"

namespace voro::notch {

struct NotchEnvironment {
  Clock& clock;
  platform::Pointer& pointer;
  // The notch gate: onboarding complete and an account session.
  std::function<bool(const ipc::App&)> allowed;
  // Starts `body` on a thread of its own with this name; fails with the system's error text.
  std::function<Result<void, std::string>(std::string name, std::function<void()> body)> start_thread;
  // Registers the notch's global shortcuts when they are not registered yet.
  std::function<void(ipc::App&)> register_hotkeys{};
  // Starts restoring the session in the background; a restored session re-applies the surface gate.
  std::function<void(ipc::App&)> restore_session{};
  // Opens the notch's Records on the contacts tab (the tray's "Open Contacts"); fails when the panel did not open.
  std::function<Result<void, std::string>(ipc::App&)> open_contacts{};
  // Hands the session held in memory to the application-wide service client, when it is fresh.
  std::function<void(ipc::App&)> sync_gateway_session{};
};

// The registered environment, or the default one.
const NotchEnvironment& environment(const ipc::App& app);
// The real gate: onboarding is complete and an account session exists.
bool notch_gate_open(const ipc::App& app);
// A detached thread named `name` (at most 15 bytes are kept).
Result<void, std::string> start_named_thread(std::string name, std::function<void()> body);

// The environment's sync_gateway_session, when it has one.
void sync_gateway_session(ipc::App& app);

// The notch window when there is a desktop and it has one; null otherwise.
platform::DesktopWindows* notch_window(ipc::App& app);
inline constexpr std::string_view kNotchWindowLabel = "notch";

}  // namespace voro::notch
