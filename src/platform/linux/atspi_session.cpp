#include "platform/linux/atspi_session.h"

#include <atspi/atspi.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/log.h"
#include "platform/linux/dbus_within.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_window_identity.h"

namespace voro::platform::linux_adapter {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view kLogTarget = "voro_desktop_lib::accessibility";
constexpr int kCallTimeoutMs = 2000;
// How long the check that the bus answers may take, lookup of its address included: a bus that hangs costs a
// read no more than this.
constexpr std::chrono::milliseconds kAnswerLimit{1500};
constexpr long kMostAddressBytes = 4096;
// A bus that did not answer is left alone this long: a dictation's probe reads several times in a second, and each
// read would wait out the whole limit again.
constexpr std::chrono::seconds kAskAgainAfter{5};

// Guarded by atspi_mutex(): libatspi's own connection once it is up.
DBusConnection* connection = nullptr;
std::atomic<bool> lost{false};
std::optional<SteadyClock::time_point> unanswered_until;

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
  std::optional<std::string> address;
  if (const char* given = non_empty_env("AT_SPI_BUS_ADDRESS")) address = given;
  if (!address && non_empty_env("DISPLAY") != nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    address = address_from_x_root();
  }
  if (!address) address = address_from_session_bus(deadline);
  if (!address) return false;
  GDBusConnection* bus = connect_bus_within(*address, deadline);
  if (bus == nullptr) return false;
  close_bus(bus);
  return true;
}

bool atspi_connection_lost() { return lost; }

std::mutex& atspi_mutex() {
  static std::mutex mutex;
  return mutex;
}

bool atspi_ready() {
  if (connection != nullptr) {
    // libatspi never connects again in the same process: after a lost bus every read fails until the restart. A
    // hang-up is noticed only by reading the connection, which nobody does between conversations.
    dbus_connection_read_write(connection, 0);
    if (!dbus_connection_get_is_connected(connection)) {
      if (!lost.exchange(true)) {
        log::warn(kLogTarget, "accessibility bus connection lost; focused fields cannot be read");
      }
      return false;
    }
    atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
    keep_replies_for_callers();
    return true;
  }
  // libatspi must not be set up without a bus: once it failed to connect it answers every later set-up as done, and
  // its first question then ends the process. So the bus is asked first, and a failed set-up is undone, so that a
  // bus that starts later is still found.
  const auto now = SteadyClock::now();
  if (unanswered_until && now < *unanswered_until) return false;
  if (!accessibility_bus_answers(now + kAnswerLimit)) {
    unanswered_until = SteadyClock::now() + kAskAgainAfter;
    return false;
  }
  if (atspi_init() != 0) {
    atspi_exit();
    return false;
  }
  connection = atspi_get_a11y_bus();
  atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
  keep_replies_for_callers();
  return true;
}

void keep_replies_for_callers() {
  static GMainContext* const unrun[2] = {g_main_context_new(), g_main_context_new()};
  static int next = 0;
  atspi_set_main_context(unrun[next]);
  next = 1 - next;
}

}  // namespace voro::platform::linux_adapter
