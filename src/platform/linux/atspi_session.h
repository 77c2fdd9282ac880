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

}  // namespace voro::platform::linux_adapter
