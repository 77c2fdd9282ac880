#include "services/content_protection.h"

#include <string>

#include "base/log.h"

namespace voro::services {

namespace {
constexpr std::string_view kContentProtectionLogTarget = "voro_desktop_lib::app_prefs";
}  // namespace

bool content_protected_for(const AppPrefsHandle* prefs) {
  return prefs == nullptr || !prefs->visible_in_screen_capture();
}

void apply_content_protection(platform::ContentProtection& windows, std::string_view label, bool protect) {
  if (auto applied = windows.set_content_protected(label, protect); !applied) {
    log::warn(kContentProtectionLogTarget, "could not set window content protection",
              {{"error", applied.error()}, {"label", label}});
  }
}

void apply_screen_capture_visibility(platform::ContentProtection& windows, const AppPrefsHandle* prefs) {
  const bool protect = content_protected_for(prefs);
  for (const std::string& label : windows.window_labels()) apply_content_protection(windows, label, protect);
}

void apply_to_window(platform::ContentProtection& windows, const AppPrefsHandle* prefs, std::string_view label) {
  apply_content_protection(windows, label, content_protected_for(prefs));
}

}  // namespace voro::services
