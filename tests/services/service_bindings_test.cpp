// The commands as the web interface calls them: argument names, shared states and answers.

#include "services/service_bindings.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_content_protection.h"
#include "platform/fake/fake_process_control.h"
#include <thread>

#include "net/http_client.h"
#include "services/app_prefs_commands.h"
#include "services/signing_key.h"
#include "services/update_loop.h"
#include "services/updater.h"
#include "support/command_probe.h"
#include "support/contract_case.h"
#include "support/fake_voro_service.h"
#include "support/temp_dir.h"

namespace voro::services {
namespace {

class ServiceBindingsTest : public ::testing::Test {
 protected:
  ServiceBindingsTest() { register_services_commands(probe_.commands, {windows_, process_, runtime_}); }

  ManualClock clock_;
  net::Runtime runtime_{{.clock = &clock_}};
  voro::testing::TempDir dir_;
  voro::testing::ScopedEnv data_home_{"XDG_DATA_HOME", dir_.path().string()};
  platform::fake::FakeContentProtection windows_;
  platform::fake::FakeProcessControl process_;
  voro::testing::CommandProbe probe_;
};

TEST_F(ServiceBindingsTest, PreferencesCommands) {
  EXPECT_TRUE(probe_.call("get_app_preferences")
                  .starts_with(R"(error: "state not managed for field `prefs` on command `get_app_preferences`)"));
  windows_.open("notch");
  probe_.app.states.manage(configure_preferences(windows_));

  EXPECT_EQ(probe_.call("set_speaker_device_id", nlohmann::json{{"deviceId", " out-1 "}}),
            R"({"visible_in_screen_capture":false,"signals_enabled":true,"transcript_rail_open":true,)"
            R"("microphone_device_id":null,"speaker_device_id":"out-1"})");
  EXPECT_EQ(probe_.events->sent().at(0).payload, R"({"kind":"speaker"})");
  EXPECT_EQ(probe_.call("set_microphone_device_id"), probe_.call("get_app_preferences"));
  EXPECT_EQ(probe_.call("set_signals_enabled", nlohmann::json{{"enabled", "yes"}}),
            R"(error: "invalid args `enabled` for command `set_signals_enabled`: invalid type: string \"yes\", )"
            R"(expected a boolean")");
  const std::string rail = probe_.call("set_transcript_rail_open", nlohmann::json{{"open", false}});
  EXPECT_NE(rail.find(R"("transcript_rail_open":false)"), std::string::npos);

  EXPECT_EQ(probe_.call("set_ui_visible_in_screen_capture", nlohmann::json{{"visible", true}}).substr(0, 33),
            R"({"visible_in_screen_capture":true)");
  EXPECT_FALSE(windows_.is_protected("notch"));

  EXPECT_EQ(probe_.call("mark_precall_nudge_shown", nlohmann::json{{"eventId", "evt-9"}}), "null");
  EXPECT_EQ(probe_.call("precall_nudge_was_shown", nlohmann::json{{"eventId", " evt-9"}}), "true");
  EXPECT_EQ(probe_.call("precall_nudge_was_shown", nlohmann::json{{"eventId", "evt-1"}}), "false");
}

// The pre-call nudge answers the notch page's fake native side gives, from the same fixtures.
TEST_F(ServiceBindingsTest, PrecallNudgeAnswersMatchTheirContracts) {
  windows_.open("notch");
  probe_.app.states.manage(configure_preferences(windows_));
  const auto answer = [this](const std::string& file, const std::string& name) {
    const nlohmann::json contract = voro::testing::contract_case("commands/" + file + ".json", name);
    EXPECT_EQ(nlohmann::json::parse(probe_.call(file, contract.at("args"))), contract.at("result")) << file << "#" << name;
  };
  answer("precall_nudge_was_shown", "not_shown");
  answer("mark_precall_nudge_shown", "marked");
  answer("precall_nudge_was_shown", "shown");
}

TEST_F(ServiceBindingsTest, UpdaterCommands) {
  auto updater = std::make_shared<Updater>(UpdaterSetup{
      .current_version = "0.1.59",
      .state_file = dir_.path() / "updater.json",
      .build = [] { return Result<SelfUpdater, std::string>(err(std::string("no key"))); },
      .relaunch = [] {},
      .events = probe_.events.get(),
  });
  probe_.app.states.manage(updater);
  EXPECT_EQ(probe_.call("get_update_status"), R"({"pendingVersion":null,"currentVersion":"0.1.59",)"
                                              R"("lastCheckedAt":null,"lastError":null,"checking":false,"enabled":true})");
  EXPECT_EQ(probe_.call("pending_update"), "null");
  EXPECT_NE(probe_.call("check_for_update").find(R"("lastError":"no key","checking":false)"), std::string::npos);
  EXPECT_EQ(probe_.call("install_update"), R"(error: "no key")");
}

// A feed that accepts the connection and never answers ends the check after 30 s on the runtime's clock, as a
// failed check; the command's wait happens on the blocking pool.
TEST_F(ServiceBindingsTest, AStalledFeedEndsTheCheckAfterThirtySeconds) {
  voro::testing::FakeVoroService feed;
  feed.route("GET", "/updates/latest.json",
             [](const net::ServerRequest&) { return net::ServerResponse{.action = net::ReplyAction::Silence}; });
  net::HttpClient http(runtime_);
  testing::SigningKey key;
  probe_.app.states.manage(std::make_shared<Updater>(UpdaterSetup{
      .current_version = "0.1.59",
      .state_file = dir_.path() / "updater.json",
      .build = [&]() -> Result<SelfUpdater, std::string> {
        return SelfUpdater::build({{feed.base_url() + "/updates/latest.json"}, key.public_key_setting()}, "0.1.59",
                                  http_get_via(http), InstallLocation{dir_.path() / "voro", "voro"});
      },
      .relaunch = [] {},
      .events = probe_.events.get(),
  }));
  const auto answer = probe_.send("check_for_update");
  std::thread loop([&] { probe_.spawner.run(); });
  ASSERT_TRUE(feed.wait_for_requests(1));
  clock_.advance(kUpdateRequestLimit - std::chrono::seconds(1));
  runtime_.check_timers();
  EXPECT_FALSE(answer->has_value());
  clock_.advance(std::chrono::seconds(1));
  runtime_.check_timers();
  loop.join();
  EXPECT_NE(answer->value_or("").find(R"("lastError":"operation timed out","checking":false)"), std::string::npos)
      << answer->value_or("unanswered");
}

TEST_F(ServiceBindingsTest, RestartApp) {
  EXPECT_EQ(probe_.call("restart_app"), "null");
  EXPECT_EQ(process_.restarts, 1);
}

}  // namespace
}  // namespace voro::services
