#pragma once
// Every window is kept out of screen captures and screen shares unless the user allowed them to show it.

#include <string_view>

#include "platform/content_protection.h"
#include "services/app_prefs.h"

namespace voro::services {

// True unless the preferences are registered (non-null) and allow the windows to be captured.
bool content_protected_for(const AppPrefsHandle* prefs);

// Sets one window's protection; a window that refuses is logged and otherwise left alone.
void apply_content_protection(platform::ContentProtection& windows, std::string_view label, bool protect);

// Applies the current rule to every open window.
void apply_screen_capture_visibility(platform::ContentProtection& windows, const AppPrefsHandle* prefs);

// Applies the current rule to one window (the meeting window, each time it is opened).
void apply_to_window(platform::ContentProtection& windows, const AppPrefsHandle* prefs, std::string_view label);

}  // namespace voro::services
