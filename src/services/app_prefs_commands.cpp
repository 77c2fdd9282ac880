#include "services/app_prefs_commands.h"

#include <algorithm>

#include "base/app_paths.h"
#include "base/text.h"
#include "services/content_protection.h"

namespace voro::services {
namespace {

Result<AppPreferencesStatus, std::string> set_device_id(platform::EventEmitter& events, AppPrefsHandle& prefs,
                                                        std::optional<std::string> AppPreferences::*field,
                                                        const std::optional<std::string>& device_id,
                                                        std::string_view kind) {
  auto status = prefs.update([&](AppPreferences& record) {
    record.*field = normalize_device_id(device_id);
    return true;
  });
  if (!status) return status;
  if (auto sent = events.emit(kAudioDevicesChangedEvent, nlohmann::json{{"kind", kind}}); !sent) return err(sent.error());
  return status;
}

}  // namespace

std::shared_ptr<AppPrefsHandle> configure_preferences(platform::ContentProtection& windows) {
  auto prefs = std::make_shared<AppPrefsHandle>(load_preferences(app_support_path(kPreferencesFileName)));
  apply_screen_capture_visibility(windows, prefs.get());
  return prefs;
}

AppPreferencesStatus get_app_preferences(AppPrefsHandle& prefs) { return prefs.read(status_of); }

Result<AppPreferencesStatus, std::string> set_signals_enabled(AppPrefsHandle& prefs, bool enabled) {
  return prefs.update([&](AppPreferences& record) {
    record.signals_enabled = enabled;
    return true;
  });
}

Result<AppPreferencesStatus, std::string> set_transcript_rail_open(AppPrefsHandle& prefs, bool open) {
  return prefs.update([&](AppPreferences& record) {
    record.transcript_rail_open = open;
    return true;
  });
}

Result<AppPreferencesStatus, std::string> set_ui_visible_in_screen_capture(platform::ContentProtection& windows,
                                                                           AppPrefsHandle& prefs, bool visible) {
  auto status = prefs.update([&](AppPreferences& record) {
    record.visible_in_screen_capture = visible;
    return true;
  });
  if (status) apply_screen_capture_visibility(windows, &prefs);
  return status;
}

Result<AppPreferencesStatus, std::string> set_microphone_device_id(platform::EventEmitter& events, AppPrefsHandle& prefs,
                                                                   const std::optional<std::string>& device_id) {
  return set_device_id(events, prefs, &AppPreferences::microphone_device_id, device_id, "microphone");
}

Result<AppPreferencesStatus, std::string> set_speaker_device_id(platform::EventEmitter& events, AppPrefsHandle& prefs,
                                                                const std::optional<std::string>& device_id) {
  return set_device_id(events, prefs, &AppPreferences::speaker_device_id, device_id, "speaker");
}

bool precall_nudge_was_shown(AppPrefsHandle& prefs, std::string_view event_id) {
  const std::string_view id = trim(event_id);
  if (id.empty()) return false;
  return prefs.read([&](const AppPreferences& record) {
    return std::ranges::find(record.shown_precall_nudge_event_ids, id) != record.shown_precall_nudge_event_ids.end();
  });
}

Result<void, std::string> mark_precall_nudge_shown(AppPrefsHandle& prefs, std::string_view event_id) {
  const std::string_view id = trim(event_id);
  if (id.empty()) return {};
  auto status = prefs.update([&](AppPreferences& record) {
    auto& ids = record.shown_precall_nudge_event_ids;
    if (std::ranges::find(ids, id) != ids.end()) return false;
    ids.emplace_back(id);
    return true;
  });
  if (!status) return err(std::move(status.error()));
  return {};
}

}  // namespace voro::services
