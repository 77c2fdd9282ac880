#include "platform/linux/url_launcher.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>
#include <string>

#include "base/log.h"

namespace voro::platform::linux_adapter {
namespace {

struct Watch {
  std::string url;
  OpenerFailed failed;
};

constexpr std::string_view kUrlLauncherLogTarget = "voro_desktop_lib::shell";

// The user hears what failed and what to do; the system's reason goes to the log with the link cut before its query,
// whose values may be sign-in codes.
std::string could_not_open(std::string_view url, const GError* error) {
  log::warn(kUrlLauncherLogTarget, "could not open a link",
            {{"link", url.substr(0, url.find_first_of("?#"))},
             {"error", error != nullptr ? error->message : "unknown error"}});
  return "Voro could not open the link: the app your desktop opens such links with did not start. Check the default "
         "web browser (or mail app) in your system settings, then try again.";
}

void on_exit(GPid pid, gint status, gpointer data) {
  const auto* watch = static_cast<const Watch*>(data);
  GError* error = nullptr;
  if (!g_spawn_check_wait_status(status, &error)) {
    watch->failed(could_not_open(watch->url, error));
    g_clear_error(&error);
  }
  g_spawn_close_pid(pid);
}

void watch_process(GDesktopAppInfo*, GPid pid, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, on_exit, new Watch(*watch),
                         [](gpointer owned) { delete static_cast<Watch*>(owned); });
}

// The handler of the link's scheme when it is an application started from a desktop file, whose process can be
// watched; null otherwise.
GDesktopAppInfo* desktop_handler(const std::string& url) {
  char* scheme = g_uri_parse_scheme(url.c_str());
  if (scheme == nullptr) return nullptr;
  GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme);
  g_free(scheme);
  if (handler != nullptr && G_IS_DESKTOP_APP_INFO(handler)) return G_DESKTOP_APP_INFO(handler);
  if (handler != nullptr) g_object_unref(handler);
  return nullptr;
}

}  // namespace

Result<void, std::string> launch_url_with_desktop(std::string_view url, const OpenerFailed& failed) {
  const std::string text(url);
  GError* error = nullptr;
  GDesktopAppInfo* handler = failed ? desktop_handler(text) : nullptr;
  if (handler == nullptr) {
    if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) return {};
  } else {
    Watch watch{text, failed};
    GList uris{const_cast<char*>(text.c_str()), nullptr, nullptr};
    const gboolean launched = g_desktop_app_info_launch_uris_as_manager(
        handler, &uris, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
        nullptr, watch_process, &watch, &error);
    g_object_unref(handler);
    if (launched) return {};
  }
  std::string message = could_not_open(text, error);
  g_clear_error(&error);
  return err(std::move(message));
}

}  // namespace voro::platform::linux_adapter
