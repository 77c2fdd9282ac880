#include "platform/linux/gio_applications.h"

#include <gio/gio.h>

#include <fmt/format.h>

#include "base/text.h"

namespace voro::platform::linux_adapter {
namespace {

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

std::string_view or_empty(const char* text) { return text ? std::string_view(text) : std::string_view(); }

}  // namespace

bool desktop_entry_matches(std::string_view name, std::string_view entry_name, std::string_view display_name,
                           std::string_view entry_id) {
  if (name.empty()) return false;
  if (entry_id.ends_with(".desktop")) entry_id.remove_suffix(std::string_view(".desktop").size());
  return same_ignoring_ascii_case(name, entry_name) || same_ignoring_ascii_case(name, display_name) ||
         same_ignoring_ascii_case(name, entry_id);
}

Result<bool, std::string> GioApplications::open(std::string_view name) {
  if (activate_running_ && activate_running_(name)) return true;
  GList* all = g_app_info_get_all();
  GAppInfo* chosen = nullptr;
  for (GList* item = all; item && !chosen; item = item->next) {
    auto* info = G_APP_INFO(item->data);
    if (g_app_info_should_show(info) &&
        desktop_entry_matches(name, or_empty(g_app_info_get_name(info)), or_empty(g_app_info_get_display_name(info)),
                              or_empty(g_app_info_get_id(info)))) {
      chosen = G_APP_INFO(g_object_ref(info));
    }
  }
  g_list_free_full(all, g_object_unref);
  if (!chosen) return false;
  GError* error = nullptr;
  const bool launched = g_app_info_launch(chosen, nullptr, nullptr, &error);
  g_object_unref(chosen);
  if (launched) return true;
  std::string message = error ? error->message : "could not start it";
  g_clear_error(&error);
  return err(std::move(message));
}

}  // namespace voro::platform::linux_adapter
