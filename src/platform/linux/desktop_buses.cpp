#include "platform/linux/desktop_buses.h"

#include <cstdlib>
#include <string_view>

#include "base/log.h"
#include "platform/linux/accessibility_bus.h"
#include "platform/linux/dbus_within.h"
#include "platform/linux/session_bus.h"

namespace voro::platform::linux_adapter {
namespace {

constexpr std::string_view kDesktopBusesLogTarget = "voro_desktop_lib::core";

bool answers_within(const std::string& address, std::chrono::steady_clock::time_point deadline) {
  GDBusConnection* bus = connect_bus_within(address, deadline);
  if (bus == nullptr) return false;
  close_bus(bus);
  return true;
}

bool bridge_turned_off() {
  const char* value = std::getenv("NO_AT_BRIDGE");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

DesktopBuses settle_desktop_buses(std::chrono::milliseconds limit, bool toolkit) {
  DesktopBuses buses;
  settle_session_bus_address();
  if (const auto address = session_bus_address(); !address) {
    log::warn(kDesktopBusesLogTarget,
              "no session bus; running without one: a second start cannot hand over to this one, the tray uses the X "
              "system tray, notifications are not shown and the session cannot be kept in the keychain",
              {{"reason",
                "none is named (DBUS_SESSION_BUS_ADDRESS is unset or only asks for one to be started, and "
                "there is no bus socket in XDG_RUNTIME_DIR)"}});
  } else if (answers_within(*address, std::chrono::steady_clock::now() + limit)) {
    buses.session_bus = true;
  } else {
    // A bus that is slow to start answers a moment later: it is waited for beside the program, as after a restart.
    wait_for_session_bus();
    log::warn(kDesktopBusesLogTarget,
              "the session bus does not answer yet; connecting once it does: until then a second start cannot hand "
              "over to this one, the tray uses the X system tray and notifications and the keychain are out of reach");
  }
  if (!toolkit || bridge_turned_off()) return buses;
  buses.accessibility_bus = accessibility_bus_answers(std::chrono::steady_clock::now() + limit);
  if (!buses.accessibility_bus) {
    // The toolkit's bridge reads this as the toolkit starts; it is lifted when the bridge is brought up later.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    buses.bridge_later = true;
    log::warn(kDesktopBusesLogTarget,
              "the accessibility bus does not answer yet; starting the toolkit without its accessibility bridge and "
              "bringing it up once the bus answers: until then screen readers do not see the program");
  }
  return buses;
}

}  // namespace voro::platform::linux_adapter
