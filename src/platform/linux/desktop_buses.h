#pragma once
// The desktop's buses as the program finds them before the toolkit starts. The toolkit's accessibility bridge, the
// single-instance check and the tray wait without end on a bus that hangs, and the bus libraries start a session
// bus of their own when none is named: the process keeps only the session bus the desktop names, connects to it
// in the background when it does not answer within the limit, and starts the toolkit without its accessibility
// bridge when the accessibility bus does not (accessibility_bridge.h brings it up once the bus answers); the log
// says once what is off.

#include <chrono>

namespace voro::platform::linux_adapter {

struct DesktopBuses {
  bool session_bus = false;
  bool accessibility_bus = false;
  // The toolkit starts without its accessibility bridge, which is to be brought up once the bus answers (not when
  // the user turned the bridge off, NO_AT_BRIDGE=1).
  bool bridge_later = false;
};

// Checks the session bus and, when the toolkit will start, the accessibility bus, each within `limit`, and sets the
// process up to wait for the session bus and start without the accessibility bridge when they did not answer. Call
// before any other thread starts: it sets the environment.
DesktopBuses settle_desktop_buses(std::chrono::milliseconds limit, bool toolkit);

}  // namespace voro::platform::linux_adapter
