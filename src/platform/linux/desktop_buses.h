#pragma once
// The desktop's buses as the program finds them before the toolkit starts. The toolkit's accessibility bridge, the
// single-instance check and the tray wait without end on a bus that hangs, and the bus libraries start a session
// bus of their own when none is named: a bus that does not answer within the limit is not used for the run, and
// the log says once what is off.

#include <chrono>

namespace voro::platform::linux_adapter {

struct DesktopBuses {
  bool session_bus = false;
  bool accessibility_bus = false;
};

// Checks the session bus and, when the toolkit will start, the accessibility bus, each within `limit`, and sets the
// process up to do without the ones that did not answer. Call before any other thread starts: it sets the
// environment.
DesktopBuses settle_desktop_buses(std::chrono::milliseconds limit, bool toolkit);

}  // namespace voro::platform::linux_adapter
