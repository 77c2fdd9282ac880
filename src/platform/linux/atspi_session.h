#pragma once
// The process's one use of the accessibility bus (AT-SPI). libatspi is not safe for concurrent use: every caller
// holds atspi_mutex() for its whole conversation and starts it with atspi_ready().

#include <chrono>
#include <mutex>

namespace voro::platform::linux_adapter {

std::mutex& atspi_mutex();
// Connects once the accessibility bus answers (later calls only answer) and bounds every bus call by libatspi's method
// time-out. False while no accessibility bus answers within a second and a half (it is asked again five seconds
// later) and after the connection was lost (libatspi cannot connect twice in one process). Call with atspi_mutex()
// held.
bool atspi_ready();
// Looks the bus up where libatspi (and the toolkit's bridge) will, in its order, and asks it to say hello; the whole
// check ends by the deadline, so neither a missing nor a hung bus (or session bus) holds the caller longer.
bool accessibility_bus_answers(std::chrono::steady_clock::time_point deadline);

// Whether atspi_ready() found the connection lost (libatspi cannot connect twice in one process). Any thread.
bool atspi_connection_lost();

// libatspi hooks its bus connection, and each direct connection it opens to an application, to the default main
// context, which the toolkit's main thread runs: that thread then reads the replies a caller waits for, and the
// caller waits out the call's whole time limit for a reply that came at once, while the main thread runs libatspi's
// handlers beside the caller's. Given a context, libatspi moves all its connections onto it; this gives it one of
// two contexts that nobody runs, in turn, so that each call moves every connection opened since, and the caller
// alone reads the replies. atspi_ready() calls it; a conversation calls it again once it has met an application
// for the first time. Call with atspi_mutex() held.
void keep_replies_for_callers();

}  // namespace voro::platform::linux_adapter
