#include "platform/linux/accessibility_bridge.h"

#include <atk-bridge.h>
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "platform/linux/accessibility_bus.h"
#include "platform/linux/session_bus.h"

namespace voro::platform::linux_adapter {
namespace {

constexpr std::string_view kAccessibilityBridgeLogTarget = "voro_desktop_lib::accessibility";
// The pause before the next try after one that found no bus, doubled up to the longest: a late bus is usually
// there within seconds, and a desktop without one costs a try every half minute.
constexpr guint kFirstPauseMs = 250;
constexpr guint kLongestPauseMs = 30'000;
// How long one try may take, lookup of the address included.
constexpr std::chrono::milliseconds kTryLimit{1500};

// The relay the web processes reach the bus through. Main thread only, once opened; never destroyed, for the web
// processes may hold connections to it until the process ends.
struct Relay {
  std::filesystem::path folder;
  std::filesystem::path socket;
  GSocketService* service = nullptr;
  std::optional<std::string> bus;          // the bus's address, once it answered
  std::vector<GSocketConnection*> waiting;  // connections made before that
};

Relay* relay = nullptr;

// Removes the relay's socket and folder as the process ends; a web process that still connects then finds none.
void remove_relay_files() {
  if (relay == nullptr) return;
  g_unlink(relay->socket.c_str());
  g_rmdir(relay->folder.c_str());
}

void join(GSocketConnection* waiting, const std::string& address) {
  g_dbus_address_get_stream(
      address.c_str(), nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        auto* client = static_cast<GSocketConnection*>(data);
        GError* error = nullptr;
        GIOStream* bus = g_dbus_address_get_stream_finish(result, nullptr, &error);
        if (bus == nullptr) {
          log::warn(kAccessibilityBridgeLogTarget, "a web process could not be joined to the accessibility bus",
                    {{"error", error->message}});
          g_error_free(error);
          g_io_stream_close(G_IO_STREAM(client), nullptr, nullptr);
          g_object_unref(client);
          return;
        }
        // Each side's bytes go to the other until one of them closes; then both are closed.
        g_io_stream_splice_async(G_IO_STREAM(client), bus,
                                 static_cast<GIOStreamSpliceFlags>(G_IO_STREAM_SPLICE_CLOSE_STREAM1 |
                                                                   G_IO_STREAM_SPLICE_CLOSE_STREAM2),
                                 G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
        g_object_unref(bus);
        g_object_unref(client);
      },
      waiting);
}

gboolean on_incoming(GSocketService*, GSocketConnection* client, GObject*, gpointer) {
  g_object_ref(client);
  if (relay->bus) {
    join(client, *relay->bus);
  } else {
    relay->waiting.push_back(client);
  }
  return TRUE;
}

std::optional<std::filesystem::path> private_folder() {
  // The user's runtime folder is emptied when the session ends; the temporary folder stands in without one.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::filesystem::path base = runtime != nullptr && *runtime != '\0' ? runtime : g_get_tmp_dir();
  std::string name = (base / "voro-accessibility-XXXXXX").string();
  // mkdtemp makes it 0700: nobody but the user reaches the socket inside.
  if (g_mkdtemp(name.data()) == nullptr) return std::nullopt;
  return std::filesystem::path(name);
}

void bring_up_bridge(const std::string& bus) {
  // The bridge declines while the variable says "1": its value is replaced in place, so that a thread reading the
  // environment meanwhile finds the old value or the new one.
  ::setenv("NO_AT_BRIDGE", "0", 1);
  if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
    log::warn(kAccessibilityBridgeLogTarget,
              "the accessibility bus answers but the toolkit's accessibility bridge could not join it");
  } else {
    log::info(kAccessibilityBridgeLogTarget,
              "the accessibility bus answers; the toolkit's accessibility bridge is up and screen readers see the "
              "program");
  }
  // After the bridge: a page's web process, once connected, hands its root to the window's bridge to hold.
  if (relay == nullptr) return;
  relay->bus = bus;
  // A web engine that has not started its first web process yet, and the programs started from here on, go to the
  // bus itself; the value is replaced in place, as above.
  ::setenv("WEBKIT_A11Y_BUS_ADDRESS", bus.c_str(), 1);
  for (GSocketConnection* client : std::exchange(relay->waiting, {})) join(client, bus);
}

void try_after(guint pause_ms);

void try_now(guint pause_ms) {
  // The bus is found through the session bus: while the program waits for that, so does this.
  if (waiting_for_session_bus()) return try_after(pause_ms);
  GTask* task = g_task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        auto* address = static_cast<std::string*>(g_task_propagate_pointer(G_TASK(result), nullptr));
        if (address == nullptr) return try_after(GPOINTER_TO_UINT(data));
        bring_up_bridge(*address);
        delete address;
      },
      GUINT_TO_POINTER(pause_ms));
  g_task_run_in_thread(task, +[](GTask* running, gpointer, gpointer, GCancellable*) {
    auto address = answering_accessibility_bus(std::chrono::steady_clock::now() + kTryLimit);
    g_task_return_pointer(running, address ? new std::string(std::move(*address)) : nullptr,
                          +[](gpointer text) { delete static_cast<std::string*>(text); });
  });
  g_object_unref(task);
}

void try_after(guint pause_ms) {
  const guint next = pause_ms == 0 ? kFirstPauseMs : std::min(pause_ms * 2, kLongestPauseMs);
  g_timeout_add(next, +[](gpointer data) -> gboolean {
    try_now(GPOINTER_TO_UINT(data));
    return G_SOURCE_REMOVE;
  }, GUINT_TO_POINTER(next));
}

}  // namespace

void prepare_late_accessibility_bridge() {
  if (relay != nullptr) return;
  auto folder = private_folder();
  if (!folder) {
    log::warn(kAccessibilityBridgeLogTarget,
              "no folder for the accessibility relay; pages opened before the accessibility bus answers stay out of "
              "screen readers' reach");
    return;
  }
  auto* made = new Relay;
  made->folder = *folder;
  made->socket = *folder / "bus";
  made->service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(made->socket.c_str());
  GError* error = nullptr;
  const bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(made->service), address,
                                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                                       nullptr, &error) != FALSE;
  g_object_unref(address);
  if (!listening) {
    log::warn(kAccessibilityBridgeLogTarget, "the accessibility relay could not listen",
              {{"error", error->message}});
    g_error_free(error);
    g_object_unref(made->service);
    g_rmdir(made->folder.c_str());
    delete made;
    return;
  }
  relay = made;
  g_signal_connect(relay->service, "incoming", G_CALLBACK(on_incoming), nullptr);
  std::atexit(remove_relay_files);
  gchar* escaped = g_dbus_address_escape_value(relay->socket.c_str());
  // Read by the web engine when it starts its first web process, and kept for every later one.
  ::setenv("WEBKIT_A11Y_BUS_ADDRESS", (std::string("unix:path=") + escaped).c_str(), 1);
  g_free(escaped);
}

void bring_up_accessibility_bridge_when_the_bus_answers() { try_now(0); }

}  // namespace voro::platform::linux_adapter
