#include "services/app_prefs.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/atomic_file.h"
#include "platform/fake/fake_content_protection.h"
#include "protocol/json/record.h"
#include "services/app_prefs_commands.h"
#include "services/content_protection.h"
#include "support/temp_dir.h"
#include "platform/fake/recording_event_emitter.h"

namespace voro::services {
namespace {

using platform::fake::RecordingEventEmitter;

TEST(PreferencesFile, WritesTheGoldenLayout) {
  AppPreferences prefs;
  prefs.shown_precall_nudge_event_ids = {"evt-1", "evt \"2\""};
  prefs.signals_enabled = false;
  prefs.speaker_device_id = "alsa_output.pci";
  EXPECT_EQ(format_preferences(prefs),
            "{\n"
            "  \"schema_version\": 2,\n"
            "  \"visible_in_screen_capture\": false,\n"
            "  \"shown_precall_nudge_event_ids\": [\n"
            "    \"evt-1\",\n"
            "    \"evt \\\"2\\\"\"\n"
            "  ],\n"
            "  \"signals_enabled\": false,\n"
            "  \"transcript_rail_open\": true,\n"
            "  \"microphone_device_id\": null,\n"
            "  \"speaker_device_id\": \"alsa_output.pci\"\n"
            "}");
  EXPECT_EQ(format_preferences(AppPreferences{}),
            "{\n"
            "  \"schema_version\": 2,\n"
            "  \"visible_in_screen_capture\": false,\n"
            "  \"shown_precall_nudge_event_ids\": [],\n"
            "  \"signals_enabled\": true,\n"
            "  \"transcript_rail_open\": true,\n"
            "  \"microphone_device_id\": null,\n"
            "  \"speaker_device_id\": null\n"
            "}");
  // What is written reads back as the same record.
  const auto again = parse_preferences(format_preferences(prefs));
  ASSERT_TRUE(again);
  EXPECT_EQ(protocol::json::to_text(*again), protocol::json::to_text(prefs));
}

TEST(PreferencesFile, ReadsWhatEarlierVersionsWroteAndRefusesBadFiles) {
  struct Case {
    const char* text;
    bool readable;
    bool signals;
  };
  const Case cases[] = {
      {R"({})", true, true},
      {R"({"coach_cards_enabled": false})", true, false},
      {R"({"signals_enabled": false, "unknown": [1, {"x": null}]})", true, false},
      {R"({"schema_version": 1, "coach_cards_enabled": true})", true, true},
      {R"({"coach_cards_enabled": false, "signals_enabled": false})", false, true},
      {R"({"signals_enabled": true, "signals_enabled": true})", false, true},
      {R"({"schema_version": 300})", false, true},
      {R"({"schema_version": "2"})", false, true},
      {R"({"signals_enabled": null})", false, true},
      {R"({"visible_in_screen_capture": 1})", false, true},
      {R"({"shown_precall_nudge_event_ids": null})", false, true},
      {R"({"microphone_device_id": 7})", false, true},
      {R"({"signals_enabled": false} x)", false, true},
      {"", false, true},
  };
  for (const Case& c : cases) {
    const auto prefs = parse_preferences(c.text);
    EXPECT_EQ(prefs.has_value(), c.readable) << c.text;
    if (prefs) {
      EXPECT_EQ(prefs->signals_enabled, c.signals) << c.text;
    }
  }
}

class PreferencesTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_.path() / "com.voro.app" / "preferences.json"; }
  std::string file_text() const { return read_file(file()).value_or("<missing>"); }
  void write(std::string_view text) const { ASSERT_TRUE(write_file_atomically(file(), text)); }

  voro::testing::TempDir dir_;
  voro::testing::ScopedEnv data_home_{"XDG_DATA_HOME", dir_.path().string()};
  platform::fake::FakeContentProtection windows_;
  RecordingEventEmitter events_;
};

TEST_F(PreferencesTest, DefaultsWithoutAFileAndNoFileUntilAChange) {
  auto prefs = configure_preferences(windows_);
  EXPECT_EQ(protocol::json::to_text(get_app_preferences(*prefs)),
            R"({"visible_in_screen_capture":false,"signals_enabled":true,"transcript_rail_open":true,)"
            R"("microphone_device_id":null,"speaker_device_id":null})");
  EXPECT_FALSE(std::filesystem::exists(file()));

  ASSERT_TRUE(set_transcript_rail_open(*prefs, false));
  EXPECT_NE(file_text().find("\"transcript_rail_open\": false"), std::string::npos);
}

TEST_F(PreferencesTest, EarlierNameIsSavedUnderTheCurrentOneAndSchemaMovesToTwo) {
  write(R"({"schema_version": 1, "coach_cards_enabled": false, "transcript_rail_open": false})");
  auto prefs = configure_preferences(windows_);
  EXPECT_FALSE(prefs->signals_enabled());

  ASSERT_TRUE(set_transcript_rail_open(*prefs, true));
  const std::string text = file_text();
  EXPECT_NE(text.find("\"schema_version\": 2"), std::string::npos);
  EXPECT_NE(text.find("\"signals_enabled\": false"), std::string::npos);
  EXPECT_EQ(text.find("coach_cards_enabled"), std::string::npos);
}

TEST_F(PreferencesTest, UnreadableFileGivesDefaultsAndStaysUntilTheNextSave) {
  const std::string bad = R"({"signals_enabled": false, "coach_cards_enabled": false})";
  write(bad);
  auto prefs = configure_preferences(windows_);
  EXPECT_TRUE(prefs->signals_enabled());
  EXPECT_EQ(file_text(), bad);
}

// A FIFO in the file's place would block every command that reads the preferences; it reads as damaged instead,
// and the next save puts a regular file in its place.
TEST_F(PreferencesTest, AFifoInPlaceOfTheFileGivesDefaults) {
  std::filesystem::create_directories(file().parent_path());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  auto prefs = configure_preferences(windows_);
  EXPECT_TRUE(prefs->signals_enabled());
  ASSERT_TRUE(set_transcript_rail_open(*prefs, false));
  EXPECT_TRUE(std::filesystem::is_regular_file(file()));
}

TEST_F(PreferencesTest, DeviceIdsAreTrimmedSavedAndAnnounced) {
  auto prefs = configure_preferences(windows_);
  auto status = set_speaker_device_id(events_, *prefs, std::string("  abc \t"));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->speaker_device_id, "abc");
  EXPECT_EQ(prefs->speaker_device_id(), "abc");

  status = set_microphone_device_id(events_, *prefs, std::string("  "));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->microphone_device_id, std::nullopt);
  EXPECT_NE(file_text().find("\"speaker_device_id\": \"abc\""), std::string::npos);

  const auto sent = events_.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].event, "voro://audio-devices-changed");
  EXPECT_EQ(sent[0].payload, R"({"kind":"speaker"})");
  EXPECT_EQ(sent[1].payload, R"({"kind":"microphone"})");

  // A failed announcement is the command's error; the value is saved already.
  events_.fail_with("event channel closed");
  status = set_microphone_device_id(events_, *prefs, std::string("mic-2"));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "event channel closed");
  EXPECT_NE(file_text().find("\"microphone_device_id\": \"mic-2\""), std::string::npos);
}

TEST_F(PreferencesTest, EachEventIsNudgedOnce) {
  auto prefs = configure_preferences(windows_);
  EXPECT_FALSE(precall_nudge_was_shown(*prefs, "evt-1"));
  ASSERT_TRUE(mark_precall_nudge_shown(*prefs, " evt-1 "));
  EXPECT_TRUE(precall_nudge_was_shown(*prefs, "evt-1"));
  EXPECT_FALSE(precall_nudge_was_shown(*prefs, "  "));

  // The second mark finds the id and does not save: the removed file stays away.
  std::filesystem::remove(file());
  ASSERT_TRUE(mark_precall_nudge_shown(*prefs, "evt-1"));
  ASSERT_TRUE(mark_precall_nudge_shown(*prefs, "   "));
  EXPECT_FALSE(std::filesystem::exists(file()));

  ASSERT_TRUE(mark_precall_nudge_shown(*prefs, "evt-2"));
  EXPECT_EQ(load_preferences(file()).shown_precall_nudge_event_ids, (std::vector<std::string>{"evt-1", "evt-2"}));
}

TEST_F(PreferencesTest, FailedSaveRejectsButKeepsTheValueInMemory) {
  // The application-support folder cannot be created where a plain file stands.
  std::ofstream(dir_.path() / "com.voro.app") << "not a folder";
  auto prefs = configure_preferences(windows_);
  auto status = set_signals_enabled(*prefs, false);
  ASSERT_FALSE(status);
  EXPECT_FALSE(status.error().empty());
  EXPECT_FALSE(get_app_preferences(*prefs).signals_enabled);
}

TEST_F(PreferencesTest, WindowsAreProtectedUnlessTheUserAllowsCaptures) {
  windows_.open("notch");
  windows_.open("meeting");
  windows_.open("onboarding");
  windows_.refuse("onboarding");
  EXPECT_TRUE(content_protected_for(nullptr));

  auto prefs = configure_preferences(windows_);
  EXPECT_TRUE(windows_.is_protected("notch"));
  EXPECT_TRUE(windows_.is_protected("meeting"));

  ASSERT_TRUE(set_ui_visible_in_screen_capture(windows_, *prefs, true));
  EXPECT_FALSE(windows_.is_protected("notch"));
  EXPECT_FALSE(windows_.is_protected("meeting"));

  // A window opened later follows the rule when it applies it to itself.
  windows_.open("chat");
  ASSERT_TRUE(set_ui_visible_in_screen_capture(windows_, *prefs, false));
  ASSERT_TRUE(windows_.set_content_protected("chat", false));
  apply_to_window(windows_, prefs.get(), "chat");
  EXPECT_TRUE(windows_.is_protected("chat"));
}

}  // namespace
}  // namespace voro::services
