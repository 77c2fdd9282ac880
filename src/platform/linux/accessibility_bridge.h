#pragma once
// The toolkit's accessibility bridge, which shows the program's windows and their pages to screen readers, brought
// up after start-up when the accessibility bus did not answer as the program started (desktop_buses.h then starts
// the toolkit without it, for the bridge would wait on a bus that hangs, and a bus started on demand cannot be
// asked while the session bus is late). The bus is asked again in the background, with a growing pause between
// tries, and once it answers the bridge joins it and the program is on the registry, without a restart.
//
// The pages are shown by the web process, which takes the bus's address once, when it starts, and the page's web
// process is started long before a late bus answers. Meanwhile the web processes are pointed at a relay of the
// program's own: a socket in a folder only the user may enter, whose connections wait there until the bus answers
// and are then joined to it byte for byte, so the pages join the registry with the windows that hold them.
//
//   const auto buses = settle_desktop_buses(limit, true);
//   if (buses.bridge_later) prepare_late_accessibility_bridge();  // before any other thread starts
//   gtk_init_check(...);
//   if (buses.bridge_later) bring_up_accessibility_bridge_when_the_bus_answers();  // main thread

namespace voro::platform::linux_adapter {

// Opens the relay and points the web processes at it. Call before any other thread starts: it sets the environment.
void prepare_late_accessibility_bridge();

// Asks the bus in the background until it answers, then brings the bridge up and joins the relay's connections to
// the bus. Main thread, once the toolkit has started.
void bring_up_accessibility_bridge_when_the_bus_answers();

}  // namespace voro::platform::linux_adapter
