#include "platform/linux/atspi_session.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/log.h"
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

// Guarded by atspi_mutex(): libatspi's own connection once it is up.
DBusConnection* connection = nullptr;
bool reported_lost = false;

int left_ms(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// One asynchronous GDBus step run on a context of the caller's own until it answers or the deadline passes; a step
// still under way then is cancelled and its answer awaited, which comes at once.
class Step {
 public:
  Step() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)), cancel_(g_cancellable_new()) {
    g_main_context_push_thread_default(context_);
  }
  ~Step() {
    g_main_context_pop_thread_default(context_);
    g_object_unref(cancel_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;

  GCancellable* cancellable() const { return cancel_; }
  gpointer self() { return this; }
  static Step& from(gpointer data) { return *static_cast<Step*>(data); }

  void finish(GObject* source, GAsyncResult* result) {
    source_ = G_OBJECT(g_object_ref(source));
    result_ = G_ASYNC_RESULT(g_object_ref(result));
    g_main_loop_quit(loop_);
  }

  // Runs until the step finished; false when it did not before the deadline.
  bool wait(SteadyClock::time_point deadline) {
    GSource* timer = g_timeout_source_new(static_cast<guint>(left_ms(deadline)));
    g_source_set_callback(
        timer, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; }, loop_,
        nullptr);
    g_source_attach(timer, context_);
    if (result_ == nullptr) g_main_loop_run(loop_);
    g_source_destroy(timer);
    g_source_unref(timer);
    if (result_ != nullptr) return true;
    g_cancellable_cancel(cancel_);
    while (result_ == nullptr) g_main_context_iteration(context_, TRUE);
    return false;
  }

  GObject* source() const { return source_; }
  GAsyncResult* result() const { return result_; }

  void release() {
    g_clear_object(&source_);
    g_clear_object(&result_);
  }

 private:
  GMainContext* context_;
  GMainLoop* loop_;
  GCancellable* cancel_;
  GObject* source_ = nullptr;
  GAsyncResult* result_ = nullptr;
};

void on_step(GObject* source, GAsyncResult* result, gpointer data) { Step::from(data).finish(source, result); }

// A connection to the bus at `address` that has said hello, or null when none did before the deadline.
GDBusConnection* connect_within(const std::string& address, SteadyClock::time_point deadline) {
  Step step;
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  g_dbus_connection_new_for_address(address.c_str(), flags, nullptr, step.cancellable(), on_step, step.self());
  const bool answered = step.wait(deadline);
  GDBusConnection* bus = g_dbus_connection_new_for_address_finish(step.result(), nullptr);
  step.release();
  if (!answered && bus != nullptr) g_clear_object(&bus);
  return bus;
}

void close_connection(GDBusConnection* bus) {
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

// The session bus's answer to where the accessibility bus is; the bus starts its launcher when it must.
std::optional<std::string> address_from_session_bus(SteadyClock::time_point deadline) {
  gchar* session_address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (session_address == nullptr) return std::nullopt;
  GDBusConnection* session = connect_within(session_address, deadline);
  g_free(session_address);
  if (session == nullptr) return std::nullopt;
  std::optional<std::string> address;
  {
    Step step;
    g_dbus_connection_call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                           G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, std::max(left_ms(deadline), 1),
                           step.cancellable(), on_step, step.self());
    step.wait(deadline);
    if (GVariant* reply = g_dbus_connection_call_finish(session, step.result(), nullptr)) {
      const gchar* text = nullptr;
      g_variant_get(reply, "(&s)", &text);
      if (text != nullptr && *text != '\0') address = text;
      g_variant_unref(reply);
    }
    step.release();
  }
  close_connection(session);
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

// Looks the bus up where libatspi will, in its order, and asks it to say hello; the whole check ends by the
// deadline, so neither a missing nor a hung bus (or session bus) holds the caller longer.
bool accessibility_bus_answers(SteadyClock::time_point deadline) {
  std::optional<std::string> address;
  if (const char* given = non_empty_env("AT_SPI_BUS_ADDRESS")) address = given;
  if (!address && non_empty_env("DISPLAY") != nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    address = address_from_x_root();
  }
  if (!address) address = address_from_session_bus(deadline);
  if (!address) return false;
  GDBusConnection* bus = connect_within(*address, deadline);
  if (bus == nullptr) return false;
  close_connection(bus);
  return true;
}

}  // namespace

std::mutex& atspi_mutex() {
  static std::mutex mutex;
  return mutex;
}

bool atspi_ready() {
  if (connection != nullptr) {
    // libatspi never connects again in the same process: after a lost bus every read fails until the restart.
    if (!dbus_connection_get_is_connected(connection)) {
      if (!reported_lost) log::warn(kLogTarget, "accessibility bus connection lost; focused fields cannot be read");
      reported_lost = true;
      return false;
    }
    atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
    return true;
  }
  // libatspi must not be set up without a bus: once it failed to connect it answers every later set-up as done, and
  // its first question then ends the process. So the bus is asked first, and a failed set-up is undone, so that a
  // bus that starts later is still found.
  if (!accessibility_bus_answers(SteadyClock::now() + kAnswerLimit)) return false;
  if (atspi_init() != 0) {
    atspi_exit();
    return false;
  }
  connection = atspi_get_a11y_bus();
  // libatspi hooks its bus connection to the default main context, which the GTK main thread runs. Callers call
  // from other threads, and the main loop could then read a reply meant for a caller, who waited for its time-out
  // and took the call for failed. A context of its own, never run, leaves every read to the caller.
  static GMainContext* const own_context = g_main_context_new();
  atspi_set_main_context(own_context);
  atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
  return true;
}

}  // namespace voro::platform::linux_adapter
