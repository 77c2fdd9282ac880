#include "services/app_prefs.h"

#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/text.h"
#include "protocol/json/record.h"
#include "services/state_file.h"

namespace voro::services {
namespace {

namespace json = protocol::json;

// A boolean that remembers whether the file held it, so the setting and its earlier name can be told apart.
struct SeenBool {
  bool seen = false;
  bool value = false;
};

// The file as read: both names of the signals setting side by side.
struct StoredPreferences {
  std::uint8_t schema_version = kPreferencesSchemaVersion;
  bool visible_in_screen_capture = false;
  std::vector<std::string> shown_precall_nudge_event_ids;
  SeenBool signals_enabled;
  bool transcript_rail_open = true;
  std::optional<std::string> microphone_device_id;
  std::optional<std::string> speaker_device_id;
  SeenBool coach_cards_enabled;
};

}  // namespace
}  // namespace voro::services

namespace voro::protocol::json {

template <>
struct Codec<services::SeenBool> {
  static void read(Source& source, services::SeenBool& out) {
    Codec<bool>::read(source, out.value);
    out.seen = true;
  }
  static void write(Writer& writer, const services::SeenBool& value) { writer.boolean(value.value); }
  static nlohmann::json to_value(const services::SeenBool& value) { return value.value; }
};

}  // namespace voro::protocol::json

namespace voro::services {
namespace {

const json::RecordDesc& describe(json::Tag<StoredPreferences>) {
  static const json::RecordDesc desc = json::record<StoredPreferences>("AppPreferences", {
      json::defaulted<&StoredPreferences::schema_version>("schema_version"),
      json::defaulted<&StoredPreferences::visible_in_screen_capture>("visible_in_screen_capture"),
      json::defaulted<&StoredPreferences::shown_precall_nudge_event_ids>("shown_precall_nudge_event_ids"),
      json::defaulted<&StoredPreferences::signals_enabled>("signals_enabled"),
      json::defaulted<&StoredPreferences::transcript_rail_open>("transcript_rail_open"),
      json::optional<&StoredPreferences::microphone_device_id>("microphone_device_id"),
      json::optional<&StoredPreferences::speaker_device_id>("speaker_device_id"),
      json::defaulted<&StoredPreferences::coach_cards_enabled>("coach_cards_enabled"),
  });
  return desc;
}

}  // namespace

const json::RecordDesc& describe(json::Tag<AppPreferences>) {
  static const json::RecordDesc desc = json::record<AppPreferences>("AppPreferences", {
      json::defaulted<&AppPreferences::schema_version>("schema_version"),
      json::defaulted<&AppPreferences::visible_in_screen_capture>("visible_in_screen_capture"),
      json::defaulted<&AppPreferences::shown_precall_nudge_event_ids>("shown_precall_nudge_event_ids"),
      json::defaulted<&AppPreferences::signals_enabled>("signals_enabled"),
      json::defaulted<&AppPreferences::transcript_rail_open>("transcript_rail_open"),
      json::optional<&AppPreferences::microphone_device_id>("microphone_device_id").null_when_none(),
      json::optional<&AppPreferences::speaker_device_id>("speaker_device_id").null_when_none(),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<AppPreferencesStatus>) {
  static const json::RecordDesc desc = json::record<AppPreferencesStatus>("AppPreferencesStatus", {
      json::required<&AppPreferencesStatus::visible_in_screen_capture>("visible_in_screen_capture"),
      json::required<&AppPreferencesStatus::signals_enabled>("signals_enabled"),
      json::required<&AppPreferencesStatus::transcript_rail_open>("transcript_rail_open"),
      json::optional<&AppPreferencesStatus::microphone_device_id>("microphone_device_id").null_when_none(),
      json::optional<&AppPreferencesStatus::speaker_device_id>("speaker_device_id").null_when_none(),
  });
  return desc;
}

std::optional<AppPreferences> parse_preferences(std::string_view text) {
  auto stored = json::parse<StoredPreferences>(text);
  if (!stored) return std::nullopt;
  StoredPreferences& file = *stored;
  // The two names are one setting: a file holding both says it twice.
  if (file.signals_enabled.seen && file.coach_cards_enabled.seen) return std::nullopt;
  const SeenBool& signals = file.signals_enabled.seen ? file.signals_enabled : file.coach_cards_enabled;
  return AppPreferences{
      .schema_version = file.schema_version,
      .visible_in_screen_capture = file.visible_in_screen_capture,
      .shown_precall_nudge_event_ids = std::move(file.shown_precall_nudge_event_ids),
      .signals_enabled = signals.seen ? signals.value : true,
      .transcript_rail_open = file.transcript_rail_open,
      .microphone_device_id = std::move(file.microphone_device_id),
      .speaker_device_id = std::move(file.speaker_device_id),
  };
}

std::string format_preferences(const AppPreferences& prefs) { return indent_json(json::to_text(prefs)); }

AppPreferences load_preferences(const std::filesystem::path& file) {
  AppPreferences prefs;
  if (auto text = read_owned_file(file)) {
    if (auto parsed = parse_preferences(*text)) prefs = std::move(*parsed);
  }
  prefs.schema_version = kPreferencesSchemaVersion;
  return prefs;
}

std::optional<std::string> normalize_device_id(const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  const std::string_view trimmed = trim(*id);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

AppPreferencesStatus status_of(const AppPreferences& prefs) {
  return AppPreferencesStatus{
      .visible_in_screen_capture = prefs.visible_in_screen_capture,
      .signals_enabled = prefs.signals_enabled,
      .transcript_rail_open = prefs.transcript_rail_open,
      .microphone_device_id = normalize_device_id(prefs.microphone_device_id),
      .speaker_device_id = normalize_device_id(prefs.speaker_device_id),
  };
}

bool AppPrefsHandle::signals_enabled() const {
  std::lock_guard lock(mutex_);
  return prefs_.signals_enabled;
}

std::optional<std::string> AppPrefsHandle::speaker_device_id() const {
  std::lock_guard lock(mutex_);
  return normalize_device_id(prefs_.speaker_device_id);
}

bool AppPrefsHandle::visible_in_screen_capture() const {
  std::lock_guard lock(mutex_);
  return prefs_.visible_in_screen_capture;
}

Result<void, std::string> AppPrefsHandle::save(const AppPreferences& prefs) {
  auto written = write_state_file(app_support_path(kPreferencesFileName), json::to_text(prefs));
  if (!written) return err(written.error().message());
  return {};
}

}  // namespace voro::services
