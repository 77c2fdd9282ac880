#include "platform/linux/accessibility_bus.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/linux/dbus_within.h"
#include "platform/linux/session_bus.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_window_identity.h"

namespace voro::platform::linux_adapter {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr long kMostAddressBytes = 4096;

// The session bus's answer to where the accessibility bus is; the bus starts its launcher when it must.
std::optional<std::string> address_from_session_bus(SteadyClock::time_point deadline) {
  const auto session_address = session_bus_address();
  if (!session_address) return std::nullopt;
  GDBusConnection* session = connect_bus_within(*session_address, deadline);
  if (session == nullptr) return std::nullopt;
  std::optional<std::string> address;
  if (GVariant* reply = call_within(session, {"org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"}, nullptr,
                                    G_VARIANT_TYPE("(s)"), deadline, nullptr)) {
    const gchar* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    if (text != nullptr && *text != '\0') address = text;
    g_variant_unref(reply);
  }
  close_bus(session);
  return address;
}

// What the launcher left on the X root window for the desktop's programs.
std::optional<std::string> address_from_x_root() {
  auto x = X11Connection::open();
  if (!x) return std::nullopt;
  const auto bytes = window_property_bytes(*x, x->root(), x->atom("AT_SPI_BUS"), x->atom("STRING"), kMostAddressBytes);
  if (!bytes || bytes->empty()) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

bool accessibility_bus_answers(SteadyClock::time_point deadline) {
  return answering_accessibility_bus(deadline).has_value();
}

std::optional<std::string> answering_accessibility_bus(SteadyClock::time_point deadline) {
  std::optional<std::string> address;
  if (const char* given = non_empty_env("AT_SPI_BUS_ADDRESS")) address = given;
  if (!address && non_empty_env("DISPLAY") != nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    address = address_from_x_root();
  }
  if (!address) address = address_from_session_bus(deadline);
  if (!address) return std::nullopt;
  GDBusConnection* bus = connect_bus_within(*address, deadline);
  if (bus == nullptr) return std::nullopt;
  close_bus(bus);
  return address;
}

}  // namespace voro::platform::linux_adapter
