#pragma once
// A Secret Service that never answers, as the keyring does while its unlock prompt waits for a user who never
// comes: it owns the service's name on the session bus at `address` and drops every call made to it, so each
// caller waits for a reply that does not come.

#include <gio/gio.h>

#include <string>

namespace voro::testing {

class SilentSecretService {
 public:
  explicit SilentSecretService(const std::string& address) {
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    bus_ = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
    if (bus_ == nullptr) return;
    // Runs on the bus library's own thread before any dispatch: a dropped call gets neither a reply nor an error.
    g_dbus_connection_add_filter(
        bus_,
        [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) -> GDBusMessage* {
          if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            g_object_unref(message);
            return nullptr;
          }
          return message;
        },
        nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", 0U), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    if (reply == nullptr) return;
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    named_ = answer == 1;  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
  }
  ~SilentSecretService() {
    if (bus_ == nullptr) return;
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  SilentSecretService(const SilentSecretService&) = delete;
  SilentSecretService& operator=(const SilentSecretService&) = delete;

  // Whether it owns the service's name.
  bool named() const { return named_; }

 private:
  GDBusConnection* bus_ = nullptr;
  bool named_ = false;
};

}  // namespace voro::testing
