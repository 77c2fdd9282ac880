#pragma once
// The process's shared connection to the session bus, kept across a restart of the bus. The bus libraries (the
// tray's menu server, the keychain's Secret Service) find the bus through GLib's shared connection: when it
// closes, every user drops what it holds on it, GLib is made to forget it, and the connection is made again, with
// a growing pause between tries, until the bus answers; the users then publish themselves on the new one. Closing
// never ends the process. Main thread only: the thread that runs the default main context, and the one that makes
// the connection before any other thread asks for the bus (it reports its closing to that thread's loop).
//
//   const auto id = session_connection().watch([](GDBusConnection* bus) { bus ? publish_on(bus) : drop(); });
//   ...
//   session_connection().unwatch(id);

#include <gio/gio.h>

#include <functional>
#include <map>

namespace voro::platform::linux_adapter {

class SessionConnection {
 public:
  // Called with the connection each time one is made, and with null when it closed: the user lets go of
  // everything it holds on the closed one before it returns.
  using Watcher = std::function<void(GDBusConnection*)>;

  // The connection, made on first use when the desktop names a session bus; null while there is none. While the
  // process waits for a bus that did not answer at start-up (wait_for_session_bus()), it is made in the background
  // once the bus answers, and the watchers are told.
  GDBusConnection* connection();
  // Calls `watcher` with the connection at once when there is one, and on every change from then on.
  unsigned watch(Watcher watcher);
  void unwatch(unsigned id);

 private:
  friend SessionConnection& session_connection();
  SessionConnection() = default;

  void adopt(GDBusConnection* bus);
  void closed();
  void ask_for_bus();
  void ask_waited_bus();
  void try_again_later();
  void tell(GDBusConnection* bus);

  GDBusConnection* bus_ = nullptr;
  bool tried_ = false;
  guint pause_ms_ = 0;
  std::map<unsigned, Watcher> watchers_;
  unsigned next_id_ = 1;
};

SessionConnection& session_connection();

}  // namespace voro::platform::linux_adapter
