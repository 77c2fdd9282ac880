#pragma once
// The process's one use of the accessibility bus (AT-SPI). libatspi is not safe for concurrent use: every caller
// holds atspi_mutex() for its whole conversation and starts it with atspi_ready().

#include <mutex>

namespace voro::platform::linux_adapter {

std::mutex& atspi_mutex();
// Connects once the accessibility bus answers (later calls only answer) and bounds every bus call by libatspi's method
// time-out. False while no accessibility bus answers within a second and a half (it is asked again five seconds
// later) and after the connection was lost (libatspi cannot connect twice in one process). Call with atspi_mutex()
// held.
bool atspi_ready();

// Whether atspi_ready() found the connection lost (libatspi cannot connect twice in one process). Any thread.
bool atspi_connection_lost();

}  // namespace voro::platform::linux_adapter
