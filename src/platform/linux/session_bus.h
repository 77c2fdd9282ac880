#pragma once
// Whether the desktop names a session bus, and running without one. With none named, the bus libraries start a
// bus of their own (and an accessibility bus beside it) that outlives the program, and a keyring started on it asks
// the user for a new password; an address that names no bus keeps every library in the process, the toolkit's
// included, from starting one, and the programs the process starts inherit it.

namespace voro::platform::linux_adapter {

// DBUS_SESSION_BUS_ADDRESS, or the user's bus socket in XDG_RUNTIME_DIR; never the address set by
// go_without_session_bus().
bool session_bus_named();
// Points the process at an address that names no bus. Call before any other thread starts: it sets the
// environment.
void go_without_session_bus();

}  // namespace voro::platform::linux_adapter
