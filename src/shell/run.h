#pragma once
// The program's entry: the desktop shell when a desktop session is there, the headless loop otherwise.

namespace voro::shell {

// Sets up logging. With a display, a start while another instance runs hands its deep links (or a reopen) to that
// instance and answers 0; otherwise the windows are built with the application and the GTK loop runs until the
// user quits. Exit statuses as run_app's.
int run(int argc, char** argv);

}  // namespace voro::shell
