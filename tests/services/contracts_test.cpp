// The command answers and events of the preferences and the updater against the shared contract fixtures that
// the web interface's fake native side answers with.

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "platform/fake/fake_content_protection.h"
#include "protocol/json/record.h"
#include "services/app_prefs_commands.h"
#include "services/fake_release_feed.h"
#include "platform/fake/recording_event_emitter.h"
#include "services/signing_key.h"
#include "services/update_feed.h"
#include "services/updater.h"
#include "support/contract_case.h"
#include "support/temp_dir.h"

namespace voro::services {
namespace {

using testing::FakeReleaseFeed;
using platform::fake::RecordingEventEmitter;

using voro::testing::contract_case;

class UpdaterContractTest : public ::testing::Test {
 protected:
  Updater& updater(bool enabled = true) {
    updater_.emplace(UpdaterSetup{
        .current_version = "0.1.59",
        .state_file = dir_.path() / "updater.json",
        .build = [this]() -> Result<SelfUpdater, std::string> {
          return SelfUpdater::build({{testing::kFeedUrl}, key_.public_key_setting()}, "0.1.59", feed_.get(),
                                    InstallLocation{dir_.path() / "voro", "voro"});
        },
        .relaunch = [] {},
        .enabled = enabled,
        .events = &events_,
        .clock = &clock_,
    });
    return *updater_;
  }

  voro::testing::TempDir dir_;
  testing::SigningKey key_;
  FakeReleaseFeed feed_;
  RecordingEventEmitter events_;
  ManualClock clock_{std::chrono::system_clock::time_point{std::chrono::seconds{1772442900}}};
  std::optional<Updater> updater_;
};

TEST_F(UpdaterContractTest, StatusAnswersAndEvents) {
  updater().start();
  EXPECT_EQ(protocol::json::to_value(updater_->snapshot()),
            contract_case("commands/get_update_status.json", "never_checked").at("result"));

  updater(false).start();
  EXPECT_EQ(protocol::json::to_value(updater_->snapshot()),
            contract_case("commands/get_update_status.json", "no_update_key").at("result"));

  ASSERT_TRUE(write_file_atomically(dir_.path() / "updater.json",
                                    R"({"pendingVersion":"0.1.60","lastCheckedAt":"2026-03-02T09:15:00+00:00"})"));
  const std::size_t before = events_.sent().size();
  updater().start();
  EXPECT_EQ(protocol::json::to_value(updater_->snapshot()),
            contract_case("commands/get_update_status.json", "pending").at("result"));
  const auto sent = events_.sent();
  ASSERT_EQ(sent.size(), before + 2);
  EXPECT_EQ(nlohmann::json::parse(sent[before].payload),
            contract_case("events/update-available.json", "pending").at("payload"));
  EXPECT_EQ(nlohmann::json::parse(sent[before + 1].payload),
            contract_case("events/update-status.json", "pending").at("payload"));
}

TEST_F(UpdaterContractTest, CheckAndInstallAnswers) {
  feed_.offer("0.1.59", "c2ln", std::string(platform_target()));
  updater().start();
  EXPECT_EQ(protocol::json::to_value(updater_->check_for_update()),
            contract_case("commands/check_for_update.json", "up_to_date").at("result"));
  EXPECT_EQ(nlohmann::json(updater_->install_update().error()),
            contract_case("commands/install_update.json", "vanished").at("error"));
}

TEST(PreferencesContract, PreferenceAnswers) {
  voro::testing::TempDir dir;
  voro::testing::ScopedEnv data_home("XDG_DATA_HOME", dir.path().string());
  platform::fake::FakeContentProtection windows;
  RecordingEventEmitter events;
  auto prefs = configure_preferences(windows);
  EXPECT_EQ(protocol::json::to_value(get_app_preferences(*prefs)),
            contract_case("commands/get_app_preferences.json", "defaults").at("result"));
  ASSERT_TRUE(set_microphone_device_id(events, *prefs, std::string("usb-desk-mic")));
  EXPECT_EQ(protocol::json::to_value(get_app_preferences(*prefs)),
            contract_case("commands/get_app_preferences.json", "saved_microphone").at("result"));
}

TEST(PreferencesContract, DeviceChangeEvents) {
  voro::testing::TempDir dir;
  voro::testing::ScopedEnv data_home("XDG_DATA_HOME", dir.path().string());
  platform::fake::FakeContentProtection windows;
  RecordingEventEmitter events;
  auto prefs = configure_preferences(windows);
  ASSERT_TRUE(set_microphone_device_id(events, *prefs, std::string("mic")));
  ASSERT_TRUE(set_speaker_device_id(events, *prefs, std::nullopt));
  const auto sent = events.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(sent[0].payload),
            contract_case("events/audio-devices-changed.json", "microphone").at("payload"));
  EXPECT_EQ(nlohmann::json::parse(sent[1].payload),
            contract_case("events/audio-devices-changed.json", "speaker").at("payload"));
}

}  // namespace
}  // namespace voro::services
