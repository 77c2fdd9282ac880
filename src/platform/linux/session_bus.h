#pragma once
// Which session bus the process uses, and that it never starts one. The bus libraries start a bus of their own
// (and an accessibility bus beside it) that outlives the program when they are asked for a bus that is not named,
// or one named "autolaunch:", and a keyring started on it asks the user for a new password. The process keeps only
// what names a running bus: DBUS_SESSION_BUS_ADDRESS without its "autolaunch:" entries, or the user's bus socket;
// with neither, an address that names no bus keeps every library in the process, the toolkit's included, from
// starting one, and the programs the process starts inherit it. The same address stands in for a bus that does not
// answer at start-up until it does: the toolkit asks the bus on its main thread and would wait for it there.

#include <optional>
#include <string>

namespace voro::platform::linux_adapter {

// The session bus's address as the desktop names it: DBUS_SESSION_BUS_ADDRESS without its "autolaunch:" entries,
// or, when that leaves nothing, the user's bus socket in XDG_RUNTIME_DIR; none without either, and none for the
// address settle_session_bus_address() sets when there is no bus. While the process waits for the bus, the
// address waited for.
std::optional<std::string> session_bus_address();
// Whether session_bus_address() names a bus.
bool session_bus_named();
// Puts session_bus_address(), or an address that names no bus, in DBUS_SESSION_BUS_ADDRESS, for every library in
// the process and every program it starts. Call before any other thread starts: it sets the environment.
void settle_session_bus_address();

// Points the libraries at no bus, so that none waits on the desktop's bus, which did not answer; the session
// connection connects once it does. Call before any other thread starts.
void wait_for_session_bus();
bool waiting_for_session_bus();
// Points the libraries at the desktop's bus again, once it answered. Main thread.
void stop_waiting_for_session_bus();

}  // namespace voro::platform::linux_adapter
