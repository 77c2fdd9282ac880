#include "platform/linux/atspi_session.h"

#include <atspi/atspi.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/log.h"
#include "platform/linux/dbus_within.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_window_identity.h"

namespace voro::platform::linux_adapter {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view kLogTarget = "voro_desktop_lib::accessibility";
// Each call libatspi makes gives up after this; a caller's own wait is usually shorter (see ask_accessibility).
constexpr int kCallTimeoutMs = 2000;
// How long the check that the bus answers may take, lookup of its address included: a bus that hangs holds the
// accessibility thread no longer than this.
constexpr std::chrono::milliseconds kAnswerLimit{1500};
constexpr long kMostAddressBytes = 4096;
// A bus that did not answer is left alone this long: a dictation's probe reads several times in a second, and each
// read would wait out the whole limit again.
constexpr std::chrono::seconds kAskAgainAfter{5};

// Touched on the accessibility thread only: libatspi's own connection once it is up, and until when a bus that did
// not answer is left alone.
DBusConnection* connection = nullptr;
std::optional<SteadyClock::time_point> unanswered_until;

std::atomic<bool> lost{false};
std::atomic<bool> unanswered{false};
thread_local bool on_accessibility_thread = false;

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

// One question on its way to the accessibility thread, and how it ended.
struct Pending {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool abandoned = false;  // its caller stopped waiting
  Asked asked = Asked::NoBus;
};

struct Question {
  std::function<void()> run;
  std::shared_ptr<Pending> pending;
};

// How many questions whose callers gave up have not ended yet: while any has not, the thread is busy with a bus
// (or an application) that does not answer, and a new question would only wait behind it.
std::mutex abandoned_mutex;
int abandoned_running = 0;

// Connects once the accessibility bus answers (later calls only answer whether the connection still stands). On
// the accessibility thread only.
bool atspi_ready(GMainContext* own) {
  if (connection != nullptr) {
    // libatspi never connects again in the same process: after a lost bus every read fails until the restart. A
    // hang-up is noticed only by reading the connection.
    dbus_connection_read_write(connection, 0);
    if (!dbus_connection_get_is_connected(connection)) {
      if (!lost.exchange(true)) {
        log::warn(kLogTarget, "accessibility bus connection lost; focused fields cannot be read");
      }
      return false;
    }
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
  // Hooked to this thread's context before anything is connected: neither the bus connection nor a connection to
  // an application is ever watched by another thread's main loop.
  atspi_set_main_context(own);
  if (atspi_init() != 0) {
    atspi_exit();
    return false;
  }
  connection = atspi_get_a11y_bus();
  atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
  return true;
}

gboolean run_question(gpointer data) {
  auto* question = static_cast<Question*>(data);
  const bool ready = atspi_ready(g_main_context_get_thread_default());
  if (ready) question->run();
  Pending& pending = *question->pending;
  std::lock_guard lock(pending.mutex);
  pending.done = true;
  pending.asked = ready ? Asked::Answered : Asked::NoBus;
  if (pending.abandoned) {
    std::lock_guard count(abandoned_mutex);
    --abandoned_running;
  }
  pending.ended.notify_all();
  return G_SOURCE_REMOVE;
}

// The accessibility thread's context; the thread runs it for the life of the process (libatspi's state cannot be
// undone), reading replies and signals between and during questions.
GMainContext* accessibility_context() {
  static GMainContext* const context = [] {
    GMainContext* own = g_main_context_new();
    std::thread([own] {
      on_accessibility_thread = true;
      g_main_context_push_thread_default(own);
      GMainLoop* loop = g_main_loop_new(own, FALSE);
      g_main_loop_run(loop);
    }).detach();
    return own;
  }();
  return context;
}

}  // namespace

Asked ask_accessibility_thread(std::chrono::milliseconds limit, std::function<void()> question) {
  {
    std::lock_guard lock(abandoned_mutex);
    if (abandoned_running > 0) {
      unanswered = true;
      return Asked::Unanswered;
    }
  }
  auto pending = std::make_shared<Pending>();
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, run_question, new Question{std::move(question), pending},
                        [](gpointer data) { delete static_cast<Question*>(data); });
  g_source_attach(source, accessibility_context());
  g_source_unref(source);
  std::unique_lock lock(pending->mutex);
  if (!pending->ended.wait_for(lock, limit, [&] { return pending->done; })) {
    pending->abandoned = true;
    {
      std::lock_guard count(abandoned_mutex);
      ++abandoned_running;
    }
    if (!unanswered.exchange(true)) {
      log::warn(kLogTarget, "the accessibility bus did not answer in time; it is not asked again until it has",
                {{"limit_ms", limit.count()}});
    }
    return Asked::Unanswered;
  }
  if (unanswered.exchange(false)) log::info(kLogTarget, "the accessibility bus answers again");
  return pending->asked;
}

bool accessibility_unanswered() { return unanswered; }

bool atspi_connection_lost() { return lost; }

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

ToolkitBridgeOff::ToolkitBridgeOff() {
  if (const char* value = std::getenv("NO_AT_BRIDGE")) before_ = value;
  ::setenv("NO_AT_BRIDGE", "1", 1);
}

ToolkitBridgeOff::~ToolkitBridgeOff() {
  if (before_) {
    ::setenv("NO_AT_BRIDGE", before_->c_str(), 1);
  } else {
    ::unsetenv("NO_AT_BRIDGE");
  }
}

}  // namespace voro::platform::linux_adapter

// libatspi hooks each direct connection it opens to an application to the default main context, whatever context
// it was given, and the toolkit's main thread runs that context: it would read those connections and run libatspi's
// handlers beside the accessibility thread. The library makes that call through its symbol table, so this definition
// (exported by the program) stands in for the library's own: a connection set up on the accessibility thread goes
// to that thread's context, anything else as asked. Then the library's own does the work.
extern "C" void atspi_dbus_connection_setup_with_g_main(DBusConnection* connection, GMainContext* context) {
  using Setup = void (*)(DBusConnection*, GMainContext*);
  static const auto library_own = reinterpret_cast<Setup>(dlsym(RTLD_NEXT, "atspi_dbus_connection_setup_with_g_main"));
  if (library_own == nullptr) return;
  library_own(connection, voro::platform::linux_adapter::on_accessibility_thread ? g_main_context_get_thread_default()
                                                                                   : context);
}
