#pragma once
// Opens a link with the application the desktop chose for its scheme. When the caller wants to hear a late failure,
// the application's process is watched: a browser that could not start ends with an error status only after the
// launch itself succeeded, and a wait for that browser must not go on for ever. The watch runs on the default
// main context (the GTK loop).

#include <string_view>

#include "base/result.h"
#include "platform/desktop_shell.h"

namespace voro::platform::linux_adapter {

// "could not open {url}: {why}" when the launch fails; `failed` (may be empty) hears "could not open {url}: {why}"
// once when the launched process ends with an error status.
Result<void, std::string> launch_url_with_desktop(std::string_view url, const OpenerFailed& failed);

}  // namespace voro::platform::linux_adapter
