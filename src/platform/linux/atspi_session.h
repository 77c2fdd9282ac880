#pragma once
// The process's one use of the accessibility bus (AT-SPI). libatspi is not safe for concurrent use: every caller
// holds atspi_mutex() for its whole conversation and starts it with atspi_ready().

#include <mutex>

namespace voro::platform::linux_adapter {

std::mutex& atspi_mutex();
// Connects once (later calls only answer) and bounds every bus call by libatspi's method time-out. False when there
// is no accessibility bus. Call with atspi_mutex() held.
bool atspi_ready();

}  // namespace voro::platform::linux_adapter
