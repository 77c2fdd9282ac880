#pragma once
// The user's local preferences: screen-capture visibility of the windows, live-call signals, the transcript
// rail, the chosen audio devices and the calendar events already nudged. Kept in preferences.json in the
// application-support folder, held in memory by the shared state AppPrefsHandle and rewritten whole after each
// change.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "protocol/json/descriptor.h"

namespace voro::services {

inline constexpr std::string_view kPreferencesFileName = "preferences.json";
inline constexpr std::uint8_t kPreferencesSchemaVersion = 2;

// The file's record; the member order is the order of the keys in the file.
struct AppPreferences {
  std::uint8_t schema_version = kPreferencesSchemaVersion;
  bool visible_in_screen_capture = false;
  std::vector<std::string> shown_precall_nudge_event_ids;  // insertion order, no duplicates, never pruned
  bool signals_enabled = true;
  bool transcript_rail_open = true;
  std::optional<std::string> microphone_device_id;
  std::optional<std::string> speaker_device_id;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<AppPreferences>);

// What the web interface is answered.
struct AppPreferencesStatus {
  bool visible_in_screen_capture = false;
  bool signals_enabled = true;
  bool transcript_rail_open = true;
  std::optional<std::string> microphone_device_id;
  std::optional<std::string> speaker_device_id;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<AppPreferencesStatus>);

// The file's text as a record: unknown keys ignored, missing keys defaulted, the earlier name
// "coach_cards_enabled" read as signals_enabled. None when the text is not a valid preferences file (a key given
// twice, counting both names of the signals setting; a wrong type; a schema version outside 0..255).
std::optional<AppPreferences> parse_preferences(std::string_view text);
// The record as the file holds it (schema version as stored in the record).
std::string format_preferences(const AppPreferences& prefs);
// The file's record, or the defaults when it is missing or unreadable; the schema version is always current.
AppPreferences load_preferences(const std::filesystem::path& file);

// A device id as stored: trimmed, and none when nothing is left.
std::optional<std::string> normalize_device_id(const std::optional<std::string>& id);
AppPreferencesStatus status_of(const AppPreferences& prefs);

// The registered shared state: one record behind one mutex. The command bodies change the record through
// update(), which saves with the lock held so the file and memory change in the same order.
class AppPrefsHandle {
 public:
  explicit AppPrefsHandle(AppPreferences prefs) : prefs_(std::move(prefs)) {}

  // Read by the live call stream when it asks for signals.
  bool signals_enabled() const;
  // Read when call-audio capture starts: the stored id trimmed, none when unset or blank.
  std::optional<std::string> speaker_device_id() const;
  bool visible_in_screen_capture() const;

  // Answers `look(record)` with the lock held.
  template <class F>
  auto read(F look) const {
    std::lock_guard lock(mutex_);
    return look(prefs_);
  }

  // Applies `change` under the lock; when it answers true (something changed) the file is rewritten. The error is
  // the file system's text; the change stays in memory either way. Answers the status after the change.
  template <class F>
  Result<AppPreferencesStatus, std::string> update(F change) {
    std::lock_guard lock(mutex_);
    if (change(prefs_)) {
      if (auto saved = save(prefs_); !saved) return err(std::move(saved.error()));
    }
    return status_of(prefs_);
  }

  // Writes the record to preferences.json in the application-support folder.
  static Result<void, std::string> save(const AppPreferences& prefs);

 private:
  mutable std::mutex mutex_;
  AppPreferences prefs_;
};

}  // namespace voro::services
