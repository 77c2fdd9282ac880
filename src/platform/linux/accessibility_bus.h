#pragma once
// Where the desktop's accessibility bus (AT-SPI) is, and whether it answers: asked by the program before its toolkit
// starts (the toolkit's bridge waits without end on a bus that hangs) and by the accessibility helper before it
// sets the accessibility library up.

#include <chrono>
#include <optional>
#include <string>

namespace voro::platform::linux_adapter {

// Looks the bus up where the accessibility library (and the toolkit's bridge) will, in its order, and asks it to
// say hello; the whole check ends by the deadline, so neither a missing nor a hung bus (or session bus) holds the
// caller longer.
bool accessibility_bus_answers(std::chrono::steady_clock::time_point deadline);
// The same, answering the address of the bus that answered.
std::optional<std::string> answering_accessibility_bus(std::chrono::steady_clock::time_point deadline);

}  // namespace voro::platform::linux_adapter
