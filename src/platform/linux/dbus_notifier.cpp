#include "platform/linux/dbus_notifier.h"

#include <gio/gio.h>

#include <string>

#include "base/log.h"

namespace voro::platform::linux_adapter {
namespace {

constexpr int kCallTimeoutMs = 2000;

}  // namespace

void DbusNotifier::notify(std::string_view title, std::string_view message) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus) {
    const std::string summary(title);
    const std::string body(message);
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's default)
    GVariant* answer = g_dbus_connection_call_sync(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
        "Notify", g_variant_new("(susss@as@a{sv}i)", "Voro", 0U, "", summary.c_str(), body.c_str(),
                                g_variant_new_strv(nullptr, 0), g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0),
                                -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (answer) g_variant_unref(answer);
    g_object_unref(bus);
  }
  if (error) {
    log::debug("notifications", "notification not shown", {{"error", error->message}});
    g_error_free(error);
  }
}

}  // namespace voro::platform::linux_adapter
