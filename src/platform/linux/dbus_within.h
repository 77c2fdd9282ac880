#pragma once
// D-Bus through GIO with a deadline on everything: a private connection to a bus (which never ends the process when
// the bus goes away, as the shared one does) and calls on it. A bus that is missing fails at once; one that hangs
// costs the caller no more than the time it allowed.
//
//   GDBusConnection* bus = connect_bus_within(address, deadline);   // null: no bus answered in time
//   GVariant* reply = call_within(bus, {"org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"}, nullptr,
//                                 G_VARIANT_TYPE("(s)"), deadline, &error);
//   close_bus(bus);

#include <gio/gio.h>

#include <chrono>
#include <string>

// The session bus's address, for the callers that connect to it.
#include "platform/linux/session_bus.h"

namespace voro::platform::linux_adapter {

using DbusDeadline = std::chrono::steady_clock::time_point;

struct DbusMethod {
  const char* destination;
  const char* path;
  const char* interface;
  const char* method;
};

// A connection to the bus at `address` that has said hello, or null when none did before the deadline.
GDBusConnection* connect_bus_within(const std::string& address, DbusDeadline deadline);
// The reply, or null with `error` set (a floating `arguments` is taken).
GVariant* call_within(GDBusConnection* bus, const DbusMethod& method, GVariant* arguments, const GVariantType* reply,
                      DbusDeadline deadline, GError** error);
void close_bus(GDBusConnection* bus);

}  // namespace voro::platform::linux_adapter
