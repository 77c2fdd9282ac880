#include "services/updater.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "protocol/json/record.h"
#include "services/fake_release_feed.h"
#include "services/package_builder.h"
#include "platform/fake/recording_event_emitter.h"
#include "services/signing_key.h"
#include "services/update_feed.h"
#include "support/temp_dir.h"

namespace voro::services {
namespace {

namespace fs = std::filesystem;
using testing::FakeReleaseFeed;
using testing::kFeedUrl;
using testing::kPackageUrl;
using testing::PackageBuilder;
using platform::fake::RecordingEventEmitter;
using testing::SigningKey;

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(install_.folder);
    ASSERT_TRUE(write_file_atomically(install_.folder / "voro", "old program"));
    ASSERT_TRUE(write_file_atomically(install_.folder / ".voro-package", "0.1.59"));
  }

  Updater& updater(const std::string& running = "0.1.59") {
    updater_.emplace(UpdaterSetup{
        .current_version = running,
        .state_file = state_file_,
        .build = [this, running]() -> Result<SelfUpdater, std::string> {
          return SelfUpdater::build(config_, running, feed_.get(), install_);
        },
        .relaunch = [this] { ++relaunches_; },
        .events = &events_,
        .clock = &clock_,
    });
    return *updater_;
  }
  void offer(const std::string& version, const std::string& package) {
    feed_.offer(version, SigningKey::base64(key_.sign(package)), std::string(platform_target()));
    feed_.answer(kPackageUrl, 200, package);
  }
  std::string state_text() const { return read_file(state_file_).value_or("<missing>"); }
  std::string status_text() const { return protocol::json::to_text(updater_->snapshot()); }
  // The `update-status` payloads sent so far, as "checking" flags.
  std::vector<bool> checking_flags() const {
    std::vector<bool> flags;
    for (const auto& sent : events_.sent()) {
      if (sent.event == "update-status") flags.push_back(nlohmann::json::parse(sent.payload).at("checking").get<bool>());
    }
    return flags;
  }

  voro::testing::TempDir dir_;
  fs::path state_file_ = dir_.path() / "support" / "updater.json";
  InstallLocation install_{dir_.path() / "prefix" / "voro", "voro"};
  SigningKey key_;
  webapp::UpdaterConfig config_{{kFeedUrl}, key_.public_key_setting()};
  FakeReleaseFeed feed_;
  RecordingEventEmitter events_;
  ManualClock clock_{std::chrono::system_clock::time_point{std::chrono::seconds{1772442900}}};
  int relaunches_ = 0;
  std::optional<Updater> updater_;
};

TEST_F(UpdaterTest, FirstStartIsEmptyAndTheCheckShowsItself) {
  updater().start();
  EXPECT_EQ(status_text(), R"({"pendingVersion":null,"currentVersion":"0.1.59","lastCheckedAt":null,)"
                           R"("lastError":null,"checking":false,"enabled":true})");
  EXPECT_FALSE(fs::exists(state_file_));

  offer("0.1.60", "package");
  EXPECT_FALSE(updater_->run_check());
  EXPECT_EQ(checking_flags(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(updater_->pending_update(), "0.1.60");
  EXPECT_EQ(events_.sent().at(2).event, "update-available");
  EXPECT_EQ(events_.sent().at(2).payload, "\"0.1.60\"");
  EXPECT_EQ(state_text(),
            "{\n"
            "  \"pendingVersion\": \"0.1.60\",\n"
            "  \"lastCheckedAt\": \"2026-03-02T09:15:00+00:00\",\n"
            "  \"lastError\": null\n"
            "}");
}

TEST_F(UpdaterTest, RestoresAPendingVersionOnlyWhileItIsAhead) {
  const std::string file = R"({"pendingVersion":"0.1.60","lastCheckedAt":"2026-03-01T08:00:00+00:00",)"
                           R"("lastError":"offline"})";
  ASSERT_TRUE(write_file_atomically(state_file_, file));
  updater("0.1.59").start();
  EXPECT_EQ(status_text(), R"({"pendingVersion":"0.1.60","currentVersion":"0.1.59",)"
                           R"("lastCheckedAt":"2026-03-01T08:00:00+00:00","lastError":null,"checking":false,"enabled":true})");
  EXPECT_EQ(events_.sent().at(0).event, "update-available");
  EXPECT_EQ(state_text(), file);

  // Once that version runs, the pending version is dropped from the file; memory keeps the old error until the
  // first check records its outcome.
  updater("0.1.60").start();
  EXPECT_EQ(status_text(), R"({"pendingVersion":null,"currentVersion":"0.1.60",)"
                           R"("lastCheckedAt":"2026-03-01T08:00:00+00:00","lastError":"offline","checking":false,"enabled":true})");
  EXPECT_EQ(state_text(),
            "{\n"
            "  \"pendingVersion\": null,\n"
            "  \"lastCheckedAt\": \"2026-03-01T08:00:00+00:00\",\n"
            "  \"lastError\": null\n"
            "}");

  ASSERT_TRUE(write_file_atomically(state_file_, R"({"pendingVersion":"release-2"})"));
  updater("0.1.59").start();
  EXPECT_EQ(updater_->pending_update(), "release-2");
}

TEST_F(UpdaterTest, UnreadableStateFilesCountAsEmpty) {
  for (const char* text : {R"({"pendingVersion":"0.1.60","pendingVersion":"0.1.61"})",
                           R"({"pendingVersion":60})", "not json"}) {
    ASSERT_TRUE(write_file_atomically(state_file_, text));
    updater().start();
    EXPECT_EQ(updater_->pending_update(), std::nullopt) << text;
    EXPECT_EQ(updater_->snapshot().last_checked_at, std::nullopt) << text;
  }
}

TEST_F(UpdaterTest, FailedCheckKeepsThePendingVersion) {
  offer("0.1.60", "package");
  updater().start();
  ASSERT_FALSE(updater_->run_check());
  feed_.unreachable(kFeedUrl);
  clock_.advance(std::chrono::minutes(30));
  const UpdateStatus status = updater_->check_for_update();
  EXPECT_EQ(status.pending_version, "0.1.60");
  EXPECT_EQ(status.last_error, std::string("error sending request for url (") + kFeedUrl + ")");
  EXPECT_EQ(status.last_checked_at, "2026-03-02T09:45:00+00:00");
  EXPECT_FALSE(status.checking);

  // A feed that no longer offers anything newer clears it.
  offer("0.1.59", "package");
  EXPECT_FALSE(updater_->run_check());
  EXPECT_EQ(updater_->snapshot().pending_version, std::nullopt);
  EXPECT_EQ(updater_->snapshot().last_error, std::nullopt);
}

TEST_F(UpdaterTest, UnconfiguredUpdaterFailsEveryCheck) {
  config_.pubkey.clear();
  updater().start();
  EXPECT_TRUE(updater_->run_check());
  EXPECT_EQ(updater_->snapshot().last_error, "the updater has no public key for update signatures");
  EXPECT_TRUE(feed_.requests().empty());
  EXPECT_EQ(updater_->install_update().error(), "the updater has no public key for update signatures");
}

TEST_F(UpdaterTest, InstallRefusesAVanishedUpdate) {
  offer("0.1.60", "package");
  updater().start();
  ASSERT_FALSE(updater_->run_check());
  offer("0.1.59", "package");
  const std::size_t before = events_.sent().size();
  EXPECT_EQ(updater_->install_update().error(), "The update is no longer available from Voro's release feed.");
  const auto sent = events_.sent();
  ASSERT_EQ(sent.size(), before + 1);
  EXPECT_EQ(sent.back().event, "update-status");
  EXPECT_TRUE(nlohmann::json::parse(sent.back().payload).at("pendingVersion").is_null());
  EXPECT_EQ(relaunches_, 0);
}

TEST_F(UpdaterTest, InstallsAVerifiedPackageAndRelaunches) {
  offer("0.1.60", PackageBuilder().program("voro", "0.1.60").finish());
  updater().start();
  ASSERT_FALSE(updater_->run_check());
  ASSERT_TRUE(updater_->install_update());
  EXPECT_EQ(read_file(install_.folder / "share/version.txt").value_or(""), "0.1.60");
  EXPECT_EQ(updater_->pending_update(), std::nullopt);
  EXPECT_NE(state_text().find("\"pendingVersion\": null"), std::string::npos);
  EXPECT_EQ(relaunches_, 1);
}

TEST_F(UpdaterTest, TamperedOrForeignPackagesAreNeverInstalled) {
  const std::string package = PackageBuilder().program("voro", "0.1.60").finish();
  const SigningKey stranger;
  std::string tampered = package;
  tampered[tampered.size() / 2] ^= 0x01;
  updater().start();
  const std::pair<std::string, std::string> cases[] = {
      {tampered, SigningKey::base64(key_.sign(package))},
      {package, SigningKey::base64(stranger.sign(package))},
      {package.substr(0, package.size() / 2), SigningKey::base64(key_.sign(package))},
  };
  for (const auto& [served, signature] : cases) {
    feed_.offer("0.1.60", signature, std::string(platform_target()));
    feed_.answer(kPackageUrl, 200, served);
    const auto installed = updater_->install_update();
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().starts_with("Update download or installation failed: ")) << installed.error();
    EXPECT_EQ(read_file(install_.folder / "voro").value_or(""), "old program");
    EXPECT_FALSE(fs::exists(install_.folder / "share"));
  }
  EXPECT_EQ(relaunches_, 0);
}

}  // namespace
}  // namespace voro::services
