#pragma once
// The accessibility helper's one connection to the accessibility bus (AT-SPI). The accessibility library keeps
// process-wide state (one bus connection, a connection to each application it met) that is safe on one thread
// only: the helper uses it on its main thread alone, which also runs the main loop that reads the library's replies
// and signals between questions. Only the helper links the library.

#include <cstdint>

namespace voro::platform::linux_adapter {

enum class AtspiConnection : std::uint8_t {
  Ready,
  NoBus,  // no accessibility bus answers (it is asked again a few seconds later, not at every question)
  Lost,   // the connection was lost: the library never connects twice in one process, so the helper must end
};

// Connects once the accessibility bus answers; later calls answer whether the connection still stands.
AtspiConnection connect_atspi();

}  // namespace voro::platform::linux_adapter
