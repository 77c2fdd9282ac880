#include "platform/linux/dbus_notifier.h"

#include <chrono>
#include <string>

#include "base/log.h"
#include "platform/linux/dbus_within.h"

namespace voro::platform::linux_adapter {
namespace {

// For the whole notification, the connection to the session bus included.
constexpr std::chrono::milliseconds kNotifyLimit{2000};

void not_shown(const char* why) { log::debug("notifications", "notification not shown", {{"error", why}}); }

}  // namespace

void DbusNotifier::notify(std::string_view title, std::string_view message) {
  const auto deadline = std::chrono::steady_clock::now() + kNotifyLimit;
  const auto address = session_bus_address();
  if (!address) return not_shown("no session bus");
  // A connection of its own: the shared one ends the process when the bus restarts, and waits without end for a
  // bus that hangs.
  GDBusConnection* bus = connect_bus_within(*address, deadline);
  if (bus == nullptr) return not_shown("the session bus did not answer");
  const std::string summary(title);
  const std::string body(message);
  GError* error = nullptr;
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's default)
  GVariant* answer = call_within(
      bus, {"org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify"},
      g_variant_new("(susss@as@a{sv}i)", "Voro", 0U, "", summary.c_str(), body.c_str(), g_variant_new_strv(nullptr, 0),
                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), -1),
      G_VARIANT_TYPE("(u)"), deadline, &error);
  if (answer != nullptr) g_variant_unref(answer);
  if (error != nullptr) {
    not_shown(error->message);
    g_error_free(error);
  }
  close_bus(bus);
}

}  // namespace voro::platform::linux_adapter
