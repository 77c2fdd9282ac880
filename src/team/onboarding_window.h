#pragma once
// The onboarding window as the surface gate, sign-out and the onboarding commands bring it up and put it away.
// It is declared with the other windows and lives as long as the program: it is hidden, never closed, so it can
// come back. Without a desktop session there is no window, and both operations succeed doing nothing.

#include <string>
#include <string_view>

#include "base/result.h"
#include "ipc/app_handle.h"

namespace voro::team {

inline constexpr std::string_view kOnboardingWindow = "onboarding";

// Centres the window on its screen, shows it and gives it the keyboard, in that order; the first request that
// fails is the answer. Main thread only.
Result<void, std::string> open_onboarding_window(ipc::App& app);
// Hides the window; a failure is ignored. Main thread only.
void close_onboarding_window(ipc::App& app);

// Closing the window only hides it, as the page's own Close does, so it can come back (a second start brings it
// back). Until onboarding is complete it is the program's only surface: where the desktop has no place for the
// tray icon either, nothing would be left to see or reopen, so hiding it then ends the program instead.
void install_onboarding_close(ipc::App& app);

// Lets sign-out bring the window back. Sign-out runs on the runtime, so the request is handed to the main thread
// and a failure there is logged.
void install_onboarding_window_hook(ipc::App& app);

}  // namespace voro::team
