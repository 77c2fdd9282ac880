#include "platform/linux/desktop_buses.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/log.h"
#include "platform/linux/atspi_session.h"
#include "platform/linux/dbus_within.h"
#include "platform/linux/session_bus.h"

namespace voro::platform::linux_adapter {
namespace {

constexpr std::string_view kTarget = "voro_desktop_lib::core";

// Why the session bus is not used, or none when it answered.
std::optional<std::string> session_bus_off(std::chrono::steady_clock::time_point deadline) {
  const auto address = session_bus_address();
  if (!address) return "none is named (DBUS_SESSION_BUS_ADDRESS is unset)";
  GDBusConnection* bus = connect_bus_within(*address, deadline);
  if (bus == nullptr) return "it did not answer in time";
  close_bus(bus);
  return std::nullopt;
}

bool bridge_turned_off() {
  const char* value = std::getenv("NO_AT_BRIDGE");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

DesktopBuses settle_desktop_buses(std::chrono::milliseconds limit, bool toolkit) {
  DesktopBuses buses;
  if (auto why = session_bus_off(std::chrono::steady_clock::now() + limit)) {
    go_without_session_bus();
    log::warn(kTarget,
              "no session bus; running without one: a second start cannot hand over to this one, the tray uses the X "
              "system tray, notifications are not shown and the session cannot be kept in the keychain",
              {{"reason", *why}});
  } else {
    buses.session_bus = true;
  }
  if (!toolkit || bridge_turned_off()) return buses;
  buses.accessibility_bus = accessibility_bus_answers(std::chrono::steady_clock::now() + limit);
  if (!buses.accessibility_bus) {
    // The toolkit reads this when it starts, and so do the web views' processes it starts later.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    log::warn(kTarget,
              "the accessibility bus does not answer; starting without the toolkit's accessibility bridge: dictated "
              "text is left on the clipboard");
  }
  return buses;
}

}  // namespace voro::platform::linux_adapter
