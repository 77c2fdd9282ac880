#pragma once
// The program's entry: the desktop shell when a desktop session is there, the headless loop otherwise.

#include <functional>

namespace voro::platform::linux_adapter {
class GtkDesktopShell;
}

namespace voro::shell {

// Called on the main thread once the declared windows are built, before start-up goes on. Only test programs pass
// one (the end-to-end control socket); the shipped program runs without.
using DesktopHook = std::function<void(platform::linux_adapter::GtkDesktopShell&)>;

// Sets up logging. With a display, a start while another instance runs hands its deep links (or a reopen) to that
// instance and answers 0; otherwise the windows are built with the application and the GTK loop runs until the
// user quits. Exit statuses as run_app's.
int run(int argc, char** argv, const DesktopHook& on_windows_built = {});

}  // namespace voro::shell
