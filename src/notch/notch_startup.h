#pragma once
// The notch's start-up: the assistant and panel states, the window's level and pointer motion, the hover watcher,
// the tray, then the notch hidden until the surface gate shows it. Hiding the notch, dropping the tray's meeting
// and removing the shortcuts are also what a session change asks of it.

#include <string>

#include "base/result.h"
#include "ipc/app_handle.h"

namespace voro::notch {

// Once, on the main thread, after the windows exist. Fails when the hover watcher or the tray cannot be started.
Result<void, std::string> start_notch(ipc::App& app);
// Ends the hover watcher; before the windows go.
void stop_notch(ipc::App& app);

}  // namespace voro::notch
