#include "platform/linux/desktop_application.h"

#include <fcntl.h>
#include <sys/file.h>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "base/log.h"
#include "base/text.h"
#include "platform/linux/session_connection.h"

namespace voro::platform::linux_adapter {
namespace {

constexpr std::string_view kDesktopApplicationLogTarget = "voro_desktop_lib::shell";
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kApplicationInterface = "org.freedesktop.Application";
// RequestName's flag and answers.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kExists = 3;
// A running instance answers at once unless it hangs; a later start that waits longer only keeps the user waiting.
constexpr gint kAnswerMs = 5000;

constexpr const char* kApplicationXml = R"xml(<node>
  <interface name="org.freedesktop.Application">
    <method name="Activate"><arg type="a{sv}" name="platform_data" direction="in"/></method>
    <method name="Open">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="hint" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
  </interface>
</node>)xml";

// The lock's descriptor when this process holds it; none while another does. A lock that cannot be taken at all (a
// folder that cannot be written) stops no start: the bus decides alone then.
std::optional<FileDescriptor> take_lock(const std::filesystem::path& path, bool& held_elsewhere) {
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  auto file = open_owned_file(path, O_RDWR | O_CREAT | O_CLOEXEC);
  if (!file) {
    log::warn(kDesktopApplicationLogTarget, "could not open the instance lock", {{"error", file.error().message()}});
    return std::nullopt;
  }
  if (::flock(file->get(), LOCK_EX | LOCK_NB) == 0) return std::move(*file);
  held_elsewhere = errno == EWOULDBLOCK;
  if (!held_elsewhere)
    log::warn(kDesktopApplicationLogTarget, "could not take the instance lock", {{"error", std::strerror(errno)}});
  return std::nullopt;
}

}  // namespace

std::vector<std::string> deep_links_in(std::span<char* const> args) {
  std::vector<std::string> links;
  for (const char* arg : args) {
    if (arg == nullptr || ascii_lower(std::string_view(arg).substr(0, 5)) != "voro:") continue;
    // A link is text: the bus carries none other, and nothing we would open from it could be read out of bytes
    // that are not. The link itself may carry a sign-in code, so the line does not repeat it.
    if (!is_valid_utf8(arg)) {
      log::warn(kDesktopApplicationLogTarget, "a voro: link on the command line is not UTF-8 text; it is not opened");
      continue;
    }
    links.emplace_back(arg);
  }
  return links;
}

// The running instance is reached as desktop launchers reach an application: its identifier as a name on the
// session bus, with org.freedesktop.Application's Activate (a reopen) and Open (deep links) on an object named after
// it. The name is owned on the shared connection and owned again after the bus restarted.
struct DesktopApplication::Impl {
  std::string name;
  std::string path;
  RunEventHandler on_event;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kApplicationXml, nullptr);
  GDBusConnection* bus = nullptr;
  guint object_id = 0;
  unsigned bus_watch = 0;
  // SIGTERM or SIGINT came: the loop ends, or does not start when it came before.
  bool terminated = false;
  // Installed from the start, not only once the loop runs: a quit asked for while the windows are still being made
  // must end the program as a quit does, not kill it.
  guint term = g_unix_signal_add(SIGTERM, &Impl::on_signal, this);
  guint interrupt = g_unix_signal_add(SIGINT, &Impl::on_signal, this);

  explicit Impl(std::string_view identifier) : name(identifier), path(object_path(identifier)) {}
  ~Impl() {
    g_source_remove(term);
    g_source_remove(interrupt);
    if (bus_watch) session_connection().unwatch(bus_watch);
    if (bus != nullptr && !g_dbus_connection_is_closed(bus)) call_bus(bus, "ReleaseName", g_variant_new("(s)", name.c_str()));
    withdraw();
    g_dbus_node_info_unref(node);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // The handlers stay installed until the application is dropped, so a second signal during shutdown is harmless.
  static gboolean on_signal(gpointer data) {
    static_cast<Impl*>(data)->terminated = true;
    if (gtk_main_level() > 0) quit();
    return G_SOURCE_CONTINUE;
  }

  // "com.voro.app" is reached at "/com/voro/app".
  static std::string object_path(std::string_view identifier) {
    std::string path = "/";
    for (const char c : identifier) path += c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
  }

  static void call_bus(GDBusConnection* bus, const char* method, GVariant* arguments) {
    g_dbus_connection_call(bus, kBusName, kBusPath, kBusName, method, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
  }

  static void called(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    RunEvent event{RunEvent::Kind::Reopen, {}};
    if (std::string_view(method) == "Open") {
      event.kind = RunEvent::Kind::OpenUrls;
      GVariantIter* uris = nullptr;
      g_variant_get(parameters, "(as&s@a{sv})", &uris, nullptr, nullptr);
      const gchar* uri = nullptr;
      while (g_variant_iter_next(uris, "&s", &uri)) event.urls.emplace_back(uri);
      g_variant_iter_free(uris);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (self->on_event) self->on_event(event);
  }

  bool publish_on(GDBusConnection* connection) {
    static const GDBusInterfaceVTable vtable{called, nullptr, nullptr, {}};
    GError* error = nullptr;
    object_id = g_dbus_connection_register_object(connection, path.c_str(), node->interfaces[0], &vtable, this,
                                                  nullptr, &error);
    if (object_id == 0) {
      log::warn(kDesktopApplicationLogTarget, "could not publish the running instance on the session bus",
                {{"error", error->message}});
      g_error_free(error);
      return false;
    }
    bus = G_DBUS_CONNECTION(g_object_ref(connection));
    return true;
  }

  // Lets go of the connection too: the shared connection is renewed only once nobody holds the closed one.
  void withdraw() {
    if (object_id) g_dbus_connection_unregister_object(bus, std::exchange(object_id, 0));
    g_clear_object(&bus);
  }

  // On the bus that came back: the name is queued for when a later start that took it meanwhile (and found this
  // instance's lock) lets go of it.
  void publish_again(GDBusConnection* connection) {
    if (connection == bus) return;
    withdraw();
    if (connection == nullptr || !publish_on(connection)) return;
    g_dbus_connection_call(
        connection, kBusName, kBusPath, kBusName, "RequestName", g_variant_new("(su)", name.c_str(), 0U),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer) {
          GError* error = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (reply == nullptr) {
            log::warn(kDesktopApplicationLogTarget, "could not own the application's name on the session bus again",
                      {{"error", error->message}});
            g_error_free(error);
            return;
          }
          g_variant_unref(reply);
          log::info(kDesktopApplicationLogTarget, "owning the application's name on the session bus again");
        },
        nullptr);
  }

  // Asks for the name unless another owns it; the bus's answer (kPrimaryOwner, kAlreadyOwner, kExists), or none.
  std::optional<guint32> request_name() const {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kBusName, kBusPath, kBusName, "RequestName",
                                                  g_variant_new("(su)", name.c_str(), kDoNotQueue),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kAnswerMs, nullptr,
                                                  &error);
    if (reply == nullptr) {
      log::warn(kDesktopApplicationLogTarget, "could not check for a running instance", {{"error", error->message}});
      g_error_free(error);
      return std::nullopt;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    return answer;
  }

  // Hands `deep_links` (or a reopen) to the instance that owns the name; whether it took them.
  bool forward(GDBusConnection* connection, const std::vector<std::string>& deep_links) const {
    GVariant* arguments = nullptr;
    GVariantBuilder no_data;
    g_variant_builder_init(&no_data, G_VARIANT_TYPE_VARDICT);
    if (deep_links.empty()) {
      arguments = g_variant_new("(a{sv})", &no_data);
    } else {
      GVariantBuilder uris;
      g_variant_builder_init(&uris, G_VARIANT_TYPE_STRING_ARRAY);
      for (const auto& link : deep_links) g_variant_builder_add(&uris, "s", link.c_str());
      arguments = g_variant_new("(assa{sv})", &uris, "", &no_data);
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, name.c_str(), path.c_str(), kApplicationInterface,
                                                  deep_links.empty() ? "Activate" : "Open", arguments, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kAnswerMs, nullptr, &error);
    if (reply == nullptr) {
      log::warn(kDesktopApplicationLogTarget, "the running instance did not answer", {{"error", error->message}});
      g_error_free(error);
      return false;
    }
    g_variant_unref(reply);
    return true;
  }
};

DesktopApplication::DesktopApplication(std::string_view identifier, std::filesystem::path lock)
    : impl_(new Impl(identifier)), lock_path_(std::move(lock)) {}

DesktopApplication::~DesktopApplication() { delete impl_; }

DesktopApplication::Start DesktopApplication::start(const std::vector<std::string>& deep_links) {
  bool held_elsewhere = false;
  lock_ = take_lock(lock_path_, held_elsewhere);
  const Start unreachable = held_elsewhere ? Start::AlreadyRunning : Start::Primary;
  GDBusConnection* bus = session_connection().connection();
  // Published before the name is asked for, so that a later start that finds the name finds the object too.
  if (bus != nullptr && impl_->publish_on(bus)) {
    const auto answer = impl_->request_name();
    if (answer == kExists) {
      impl_->withdraw();
      return impl_->forward(bus, deep_links) ? Start::Forwarded : unreachable;
    }
    if (answer && held_elsewhere) {
      // The running instance lost its name with a bus that restarted and has not owned it again yet.
      Impl::call_bus(bus, "ReleaseName", g_variant_new("(s)", impl_->name.c_str()));
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      impl_->withdraw();
      return Start::AlreadyRunning;
    }
    if (!answer) impl_->withdraw();
  }
  if (unreachable == Start::Primary) {
    impl_->bus_watch = session_connection().watch([impl = impl_](GDBusConnection* now) { impl->publish_again(now); });
  }
  return unreachable;
}

void DesktopApplication::run(RunEventHandler on_event, std::vector<std::string> deep_links) {
  impl_->on_event = std::move(on_event);
  if (!deep_links.empty()) {
    struct Pending {
      Impl* impl;
      RunEvent event;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          const auto* pending = static_cast<Pending*>(data);
          if (pending->impl->on_event) pending->impl->on_event(pending->event);
          return G_SOURCE_REMOVE;
        },
        new Pending{impl_, {RunEvent::Kind::OpenUrls, std::move(deep_links)}},
        [](gpointer data) { delete static_cast<Pending*>(data); });
  }
  if (!impl_->terminated) gtk_main();
}

void DesktopApplication::quit() { gtk_main_quit(); }

}  // namespace voro::platform::linux_adapter
