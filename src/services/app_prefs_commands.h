#pragma once
// The preferences' start-up step and the bodies of their eight commands, as plain functions over the shared
// state. A setter saves with the lock held and does its follow-up work (events, window protection) after
// releasing it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/content_protection.h"
#include "services/app_prefs.h"
#include "platform/event_emitter.h"

namespace voro::services {

inline constexpr std::string_view kAudioDevicesChangedEvent = "voro://audio-devices-changed";

// Start-up: loads preferences.json (defaults when missing or unreadable; nothing is logged or written) and
// applies the content-protection rule to every open window. The caller registers the answer as shared state.
std::shared_ptr<AppPrefsHandle> configure_preferences(platform::ContentProtection& windows);

// `get_app_preferences`
AppPreferencesStatus get_app_preferences(AppPrefsHandle& prefs);
// `set_signals_enabled` {enabled}
Result<AppPreferencesStatus, std::string> set_signals_enabled(AppPrefsHandle& prefs, bool enabled);
// `set_transcript_rail_open` {open}
Result<AppPreferencesStatus, std::string> set_transcript_rail_open(AppPrefsHandle& prefs, bool open);
// `set_ui_visible_in_screen_capture` {visible}: saves, then applies the rule to every open window.
Result<AppPreferencesStatus, std::string> set_ui_visible_in_screen_capture(platform::ContentProtection& windows,
                                                                           AppPrefsHandle& prefs, bool visible);
// `set_microphone_device_id` {deviceId?}: stores the trimmed id (blank: none), saves, then emits
// "voro://audio-devices-changed" {"kind": "microphone"}; a failed emission is the command's error.
Result<AppPreferencesStatus, std::string> set_microphone_device_id(platform::EventEmitter& events, AppPrefsHandle& prefs,
                                                                   const std::optional<std::string>& device_id);
// `set_speaker_device_id` {deviceId?}: the same for the output device, kind "speaker".
Result<AppPreferencesStatus, std::string> set_speaker_device_id(platform::EventEmitter& events, AppPrefsHandle& prefs,
                                                                const std::optional<std::string>& device_id);
// `precall_nudge_was_shown` {eventId}: false for a blank id.
bool precall_nudge_was_shown(AppPrefsHandle& prefs, std::string_view event_id);
// `mark_precall_nudge_shown` {eventId}: remembers the trimmed id and saves, unless it is blank or known.
Result<void, std::string> mark_precall_nudge_shown(AppPrefsHandle& prefs, std::string_view event_id);

}  // namespace voro::services
