// The updater against the local Voro service over HTTP, and its check loop on a hand-moved clock.

#include "services/update_loop.h"

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "platform/fake/recording_event_emitter.h"
#include "services/package_builder.h"
#include "services/signing_key.h"
#include "services/update_feed.h"
#include "support/fake_voro_service.h"
#include "support/temp_dir.h"

namespace voro::services {
namespace {

namespace fs = std::filesystem;
using testing::PackageBuilder;
using testing::SigningKey;

// Waits for work the runtime does on its own threads; the guard only bounds a broken test.
template <class F>
bool eventually(F done) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > guard) return false;
    std::this_thread::yield();
  }
  return true;
}

class LocalServiceUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(install_.folder);
    ASSERT_TRUE(write_file_atomically(install_.folder / "voro", "old program"));
    ASSERT_TRUE(write_file_atomically(install_.folder / ".voro-package", "0.1.59"));
    service_.route("GET", "/updates/latest.json", [this](const net::ServerRequest&) {
      const nlohmann::json feed = {
          {"version", "0.1.60"},
          {"platforms",
           {{std::string(platform_target()),
             {{"url", service_.base_url() + "/packages/voro-0.1.60.tar.gz"}, {"signature", signature_}}}}}};
      return net::ServerResponse::json(200, feed);
    });
    service_.route("GET", "/packages/*", [this](const net::ServerRequest&) {
      return net::ServerResponse{200, {{"content-type", "application/gzip"}}, served_};
    });
  }

  Updater updater() {
    return Updater(UpdaterSetup{
        .current_version = "0.1.59",
        .state_file = dir_.path() / "updater.json",
        .build = [this]() -> Result<SelfUpdater, std::string> {
          return SelfUpdater::build({{service_.base_url() + "/updates/latest.json"}, key_.public_key_setting()},
                                    "0.1.59", http_get_via(http_), install_);
        },
        .relaunch = [this] { ++relaunches_; },
        .events = &events_,
    });
  }
  std::string installed(const std::string& file) const { return read_file(install_.folder / file).value_or(""); }

  voro::testing::TempDir dir_;
  InstallLocation install_{dir_.path() / "prefix" / "voro", "voro"};
  SigningKey key_;
  std::string package_ = PackageBuilder().program("voro", "0.1.60").finish();
  std::string served_ = package_;
  std::string signature_ = SigningKey::base64(key_.sign(package_));
  voro::testing::FakeVoroService service_;
  platform::fake::RecordingEventEmitter events_;
  int relaunches_ = 0;
  net::Runtime runtime_;
  net::HttpClient http_{runtime_};
};

TEST_F(LocalServiceUpdateTest, InstallsAVerifiedUpdateAndRefusesATamperedOne) {
  std::string tampered = package_;
  tampered[tampered.size() / 3] ^= 0x04;
  served_ = tampered;
  Updater tampered_run = updater();
  const auto refused = tampered_run.install_update();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Update download or installation failed: the update signature does not match the package");
  EXPECT_EQ(installed("voro"), "old program");

  served_ = package_;
  Updater good_run = updater();
  const auto done = good_run.install_update();
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(installed("share/version.txt"), "0.1.60");
  EXPECT_EQ(relaunches_, 1);

  const auto downloads = service_.requests_to("GET", "/packages/voro-0.1.60.tar.gz");
  ASSERT_EQ(downloads.size(), 2u);
  EXPECT_EQ(downloads[0].header("user-agent"), "voro-updater/0.1.59");
  EXPECT_EQ(downloads[0].header("accept"), "application/octet-stream");
}

TEST(UpdateLoop, ChecksAtOnceThenAfterTheIntervalForTheOutcome) {
  ManualClock clock;
  std::atomic<int> checks = 0;
  std::atomic<bool> failing = true;
  platform::fake::RecordingEventEmitter events;
  voro::testing::TempDir dir;
  const SigningKey key;
  Updater updater(UpdaterSetup{
      .current_version = "0.1.59",
      .state_file = dir.path() / "updater.json",
      .build = [&]() -> Result<SelfUpdater, std::string> {
        ++checks;
        if (failing) return err(std::string("offline"));
        // A configured updater whose feed answers that nothing is newer.
        return SelfUpdater::build(
            {{"https://updates.invalid/latest.json"}, key.public_key_setting()}, "0.1.59",
            [](const std::string&, const std::vector<HttpHeader>&, GetLimit) -> Result<HttpAnswer, std::string> {
              return HttpAnswer{200, R"({"version":"0.1.59","platforms":{}})"};
            },
            InstallLocation{});
      },
      .relaunch = [] {},
      .events = &events,
      .clock = &clock,
  });
  net::Runtime runtime({.clock = &clock});
  const auto settled = [&](int count) {
    return eventually([&] { return checks == count && runtime.pending_timers() == 1 && !updater.snapshot().checking; });
  };

  start_updater(updater, runtime);
  ASSERT_TRUE(settled(1));
  EXPECT_EQ(updater.snapshot().last_error, "offline");

  // After a failure the next check comes 120 s later.
  clock.advance(std::chrono::seconds(119));
  runtime.check_timers();
  EXPECT_EQ(runtime.pending_timers(), 1u);
  failing = false;
  clock.advance(std::chrono::seconds(1));
  runtime.check_timers();
  ASSERT_TRUE(settled(2));
  EXPECT_EQ(updater.snapshot().last_error, std::nullopt);

  // After a success, 1800 s later.
  clock.advance(std::chrono::seconds(1799));
  runtime.check_timers();
  EXPECT_EQ(runtime.pending_timers(), 1u);
  EXPECT_EQ(checks, 2);
  clock.advance(std::chrono::seconds(1));
  runtime.check_timers();
  ASSERT_TRUE(settled(3));
}

}  // namespace
}  // namespace voro::services
