#include "platform/linux/desktop_application.h"

#include <fcntl.h>
#include <sys/file.h>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <cstring>

#include "base/log.h"
#include "base/text.h"

namespace voro::platform::linux_adapter {
namespace {

constexpr std::string_view kTarget = "voro_desktop_lib::shell";

// The lock's descriptor when this process holds it; none while another does. A lock that cannot be taken at all (a
// folder that cannot be written) stops no start: the bus decides alone then.
std::optional<FileDescriptor> take_lock(const std::filesystem::path& path, bool& held_elsewhere) {
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  auto file = open_owned_file(path, O_RDWR | O_CREAT | O_CLOEXEC);
  if (!file) {
    log::warn(kTarget, "could not open the instance lock", {{"error", file.error().message()}});
    return std::nullopt;
  }
  if (::flock(file->get(), LOCK_EX | LOCK_NB) == 0) return std::move(*file);
  held_elsewhere = errno == EWOULDBLOCK;
  if (!held_elsewhere) log::warn(kTarget, "could not take the instance lock", {{"error", std::strerror(errno)}});
  return std::nullopt;
}

}  // namespace

std::vector<std::string> deep_links_in(std::span<char* const> args) {
  std::vector<std::string> links;
  for (const char* arg : args) {
    if (arg != nullptr && ascii_lower(std::string_view(arg).substr(0, 5)) == "voro:") links.emplace_back(arg);
  }
  return links;
}

struct DesktopApplication::Impl {
  GApplication* app = nullptr;
  RunEventHandler on_event;

  static void opened(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    RunEvent event{RunEvent::Kind::OpenUrls, {}};
    for (gint i = 0; i < count; ++i) {
      gchar* uri = g_file_get_uri(files[i]);
      event.urls.emplace_back(uri);
      g_free(uri);
    }
    if (self->on_event) self->on_event(event);
  }

  static void activated(GApplication*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->on_event) self->on_event(RunEvent{RunEvent::Kind::Reopen, {}});
  }
};

DesktopApplication::DesktopApplication(std::string_view identifier, std::filesystem::path lock)
    : impl_(new Impl), lock_path_(std::move(lock)) {
  const std::string id(identifier);
  impl_->app = g_application_new(id.c_str(), G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(impl_->app, "open", G_CALLBACK(Impl::opened), impl_);
  g_signal_connect(impl_->app, "activate", G_CALLBACK(Impl::activated), impl_);
}

DesktopApplication::~DesktopApplication() {
  g_object_unref(impl_->app);
  delete impl_;
}

DesktopApplication::Start DesktopApplication::start(const std::vector<std::string>& deep_links) {
  bool held_elsewhere = false;
  lock_ = take_lock(lock_path_, held_elsewhere);
  const Start unreachable = held_elsewhere ? Start::AlreadyRunning : Start::Primary;
  GError* error = nullptr;
  if (!g_application_register(impl_->app, nullptr, &error)) {
    log::warn(kTarget, "could not check for a running instance", {{"error", error->message}});
    g_error_free(error);
    return unreachable;
  }
  if (!g_application_get_is_remote(impl_->app)) return unreachable;
  if (deep_links.empty()) {
    g_application_activate(impl_->app);
  } else {
    std::vector<GFile*> files;
    for (const auto& link : deep_links) files.push_back(g_file_new_for_uri(link.c_str()));
    g_application_open(impl_->app, files.data(), static_cast<gint>(files.size()), "");
    for (GFile* file : files) g_object_unref(file);
  }
  // The messages to the running instance leave before this one ends.
  if (GDBusConnection* bus = g_application_get_dbus_connection(impl_->app)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  return Start::Forwarded;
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
  // The handlers stay installed until the loop has ended, so a second signal during shutdown is harmless.
  const auto stop = +[](gpointer) -> gboolean {
    quit();
    return G_SOURCE_CONTINUE;
  };
  const guint term = g_unix_signal_add(SIGTERM, stop, nullptr);
  const guint interrupt = g_unix_signal_add(SIGINT, stop, nullptr);
  gtk_main();
  g_source_remove(term);
  g_source_remove(interrupt);
}

void DesktopApplication::quit() { gtk_main_quit(); }

}  // namespace voro::platform::linux_adapter
