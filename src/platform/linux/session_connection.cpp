#include "platform/linux/session_connection.h"

#include <algorithm>
#include <utility>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "platform/linux/session_bus.h"

namespace voro::platform::linux_adapter {
namespace {

constexpr std::string_view kSessionConnectionLogTarget = "voro_desktop_lib::core";
// The pause before the first try after the bus went away, doubled after each try that finds no bus up to the
// longest: a restarting bus is usually back within a second, one that stays away costs a try every few seconds.
constexpr guint kFirstPauseMs = 250;
constexpr guint kLongestPauseMs = 4000;

}  // namespace

SessionConnection& session_connection() {
  // Never destroyed: users may still let go of it while the process ends.
  static auto* const shared = new SessionConnection;
  return *shared;
}

GDBusConnection* SessionConnection::connection() {
  if (bus_ != nullptr || tried_) return bus_;
  tried_ = true;
  // Asked for a bus that is not named, the bus library would start one of its own.
  if (!session_bus_named()) return nullptr;
  if (waiting_for_session_bus()) {
    ask_for_bus();
    return nullptr;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus != nullptr && !g_dbus_connection_is_closed(bus)) {
    adopt(bus);
  } else {
    log::warn(kSessionConnectionLogTarget, "could not connect to the session bus; trying again",
              {{"error", error ? error->message : ""}});
    g_clear_error(&error);
    g_clear_object(&bus);
    try_again_later();
  }
  return bus_;
}

unsigned SessionConnection::watch(Watcher watcher) {
  // Connected before the watcher is stored: a first connection tells the watchers so far, and this one would then
  // be told twice, publishing itself a second time over the first.
  GDBusConnection* bus = connection();
  const unsigned id = next_id_++;
  auto& stored = watchers_.emplace(id, std::move(watcher)).first->second;
  if (bus != nullptr) stored(bus);
  return id;
}

void SessionConnection::unwatch(unsigned id) { watchers_.erase(id); }

void SessionConnection::adopt(GDBusConnection* bus) {
  // The shared connection would otherwise end the process with SIGTERM when the bus goes away.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  bus_ = bus;
  pause_ms_ = 0;
  g_signal_connect(bus, "closed",
                   G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer self) {
                     static_cast<SessionConnection*>(self)->closed();
                   }),
                   this);
  tell(bus);
}

void SessionConnection::closed() {
  GDBusConnection* old = std::exchange(bus_, nullptr);
  if (old == nullptr) return;
  log::warn(kSessionConnectionLogTarget, "the session bus connection closed; connecting again once the bus is back");
  g_signal_handlers_disconnect_by_data(old, this);
  tell(nullptr);
  // Finished keychain calls leave references on the shared connection that nobody ever lets go of, and GLib would
  // hand out the closed connection for as long as any is left. Disposing it clears GLib's record of it, so the next
  // g_bus_get() connects anew for every library in the process; what still holds it finds it closed. Only after the
  // closing has been signalled to every handler: disposing ends the connection's signals.
  g_idle_add(
      +[](gpointer data) -> gboolean {
        auto* connection = static_cast<GDBusConnection*>(data);
        g_object_run_dispose(G_OBJECT(connection));
        g_object_unref(connection);
        session_connection().try_again_later();
        return G_SOURCE_REMOVE;
      },
      old);
}

void SessionConnection::ask_for_bus() {
  if (waiting_for_session_bus()) return ask_waited_bus();
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<SessionConnection*>(data);
        GDBusConnection* bus = g_bus_get_finish(result, nullptr);
        // A closed connection comes back while something still holds it; the next try may find it let go.
        if (bus != nullptr && !g_dbus_connection_is_closed(bus)) {
          log::info(kSessionConnectionLogTarget, "connected to the session bus");
          self->adopt(bus);
          return;
        }
        g_clear_object(&bus);
        self->try_again_later();
      },
      this);
}

void SessionConnection::ask_waited_bus() {
  // A connection of its own, off the libraries' shared one: it waits on the bus beside the program, and only once
  // it was answered are the libraries pointed at the bus again, the shared connection made first.
  const auto address = session_bus_address();
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  g_dbus_connection_new_for_address(
      address.value_or("").c_str(), flags, nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<SessionConnection*>(data);
        GDBusConnection* answered = g_dbus_connection_new_for_address_finish(result, nullptr);
        if (answered == nullptr) return self->try_again_later();
        g_dbus_connection_close(answered, nullptr, nullptr, nullptr);
        g_object_unref(answered);
        log::info(kSessionConnectionLogTarget, "the session bus answers");
        stop_waiting_for_session_bus();
        self->ask_for_bus();
      },
      this);
}

void SessionConnection::try_again_later() {
  pause_ms_ = pause_ms_ == 0 ? kFirstPauseMs : std::min(pause_ms_ * 2, kLongestPauseMs);
  g_timeout_add(
      pause_ms_,
      +[](gpointer data) -> gboolean {
        static_cast<SessionConnection*>(data)->ask_for_bus();
        return G_SOURCE_REMOVE;
      },
      this);
}

void SessionConnection::tell(GDBusConnection* bus) {
  // A watcher may end another's watch while it is told.
  std::vector<unsigned> ids;
  for (const auto& [id, watcher] : watchers_) ids.push_back(id);
  for (const unsigned id : ids) {
    if (const auto found = watchers_.find(id); found != watchers_.end()) found->second(bus);
  }
}

}  // namespace voro::platform::linux_adapter
