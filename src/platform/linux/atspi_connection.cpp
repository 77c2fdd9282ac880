#include "platform/linux/atspi_connection.h"

#include <atspi/atspi.h>

#include <chrono>
#include <optional>

#include "platform/linux/accessibility_bus.h"

namespace voro::platform::linux_adapter {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Each call the library makes gives up after this; the program's own wait for an answer is usually shorter.
constexpr int kCallTimeoutMs = 2000;
// How long the check that the bus answers may take, lookup of its address included: a bus that hangs holds the
// helper no longer than this.
constexpr std::chrono::milliseconds kAnswerLimit{1500};
// A bus that did not answer is left alone this long: a dictation's probe reads several times in a second, and each
// read would wait out the whole limit again.
constexpr std::chrono::seconds kAskAgainAfter{5};

DBusConnection* connection = nullptr;
std::optional<SteadyClock::time_point> unanswered_until;

}  // namespace

AtspiConnection connect_atspi() {
  if (connection != nullptr) {
    // A hang-up is noticed only by reading the connection.
    dbus_connection_read_write(connection, 0);
    return dbus_connection_get_is_connected(connection) ? AtspiConnection::Ready : AtspiConnection::Lost;
  }
  // The library must not be set up without a bus: once it failed to connect it answers every later set-up as done,
  // and its first question then ends the process. So the bus is asked first, and a failed set-up is undone, so that
  // a bus that starts later is still found.
  const auto now = SteadyClock::now();
  if (unanswered_until && now < *unanswered_until) return AtspiConnection::NoBus;
  if (!accessibility_bus_answers(now + kAnswerLimit)) {
    unanswered_until = SteadyClock::now() + kAskAgainAfter;
    return AtspiConnection::NoBus;
  }
  if (atspi_init() != 0) {
    atspi_exit();
    return AtspiConnection::NoBus;
  }
  connection = atspi_get_a11y_bus();
  atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
  return AtspiConnection::Ready;
}

}  // namespace voro::platform::linux_adapter
