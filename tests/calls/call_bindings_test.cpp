#include "calls/call_bindings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "base/clock.h"
#include "calls/call_state.h"
#include "context/commands.h"
#include "net/runtime.h"
#include "platform/fake/fake_call_evidence.h"
#include "platform/fake/fake_script_runner.h"
#include "support/command_probe.h"
#include "support/contract_case.h"

namespace voro::calls {
namespace {

// The scripted evidence, noting whether two callers ever probed it at the same time.
class OverlapNotingEvidence final : public platform::CallEvidence {
 public:
  explicit OverlapNotingEvidence(platform::CallEvidence& inner) : inner_(inner) {}

  bool process_mic_api_available() override { return through([&] { return inner_.process_mic_api_available(); }); }
  std::vector<platform::ProcessMicInput> processes_using_input() override {
    return through([&] { return inner_.processes_using_input(); });
  }
  std::optional<bool> input_device_running() override { return through([&] { return inner_.input_device_running(); }); }
  bool process_name_matches(std::string_view name) override {
    return through([&] { return inner_.process_name_matches(name); });
  }
  bool zoom_udp_media_active() override { return through([&] { return inner_.zoom_udp_media_active(); }); }
  std::optional<std::string> frontmost_window_title() override {
    return through([&] { return inner_.frontmost_window_title(); });
  }
  std::vector<std::string> window_titles(std::string_view program) override {
    return through([&] { return inner_.window_titles(program); });
  }

  std::atomic<bool> overlapped{false};

 private:
  template <class F>
  std::invoke_result_t<F> through(F probe) {
    if (++inside_ > 1) overlapped = true;
    auto answer = probe();
    --inside_;
    return answer;
  }

  platform::CallEvidence& inner_;
  std::atomic<int> inside_{0};
};

class CallBindingsTest : public ::testing::Test {
 protected:
  CallBindingsTest() { register_calls_commands(probe.commands, {watched, scripts, runtime, clock}); }

  ManualClock clock;
  platform::fake::FakeCallEvidence evidence;
  OverlapNotingEvidence watched{evidence};
  platform::fake::FakeScriptRunner scripts;
  net::Runtime runtime;  // the diagnostics run on its blocking pool
  testing::CommandProbe probe;
};

TEST_F(CallBindingsTest, CallStateCommandsWaitForTheEngine) {
  for (const char* command : {"get_call_state", "get_detected_call_snapshot", "force_call_end", "start_manual_call",
                              "simulate_call_start", "simulate_call_end", "diagnose_call_detection"}) {
    EXPECT_EQ(probe.call(command), "error: \"state not managed for field `state` on command `" + std::string(command) +
                                       "`. The state must be registered with the application before this command is "
                                       "used.\"");
  }
  EXPECT_EQ(probe.call("current_call_candidate_names"),
            "error: \"state not managed for field `context` on command `current_call_candidate_names`. The state must "
            "be registered with the application before this command is used.\"");
  EXPECT_TRUE(probe.events->sent().empty());
}

TEST_F(CallBindingsTest, DemoCallIsAnnouncedAndAnswered) {
  probe.app.states.emplace<SharedCallState>();
  using voro::testing::contract_case;
  EXPECT_EQ(nlohmann::json::parse(probe.call("get_call_state")),
            contract_case("commands/get_call_state.json", "none").at("result"));
  const auto answer = [&](const char* command) { return nlohmann::json::parse(probe.call(command)); };
  const auto expected = [](const std::string& command, const char* name) {
    return contract_case("commands/" + command + ".json", name).at("result");
  };
  EXPECT_EQ(answer("get_detected_call_snapshot"), expected("get_detected_call_snapshot", "none"));
  EXPECT_EQ(probe.call("simulate_call_start"), "null");
  EXPECT_EQ(probe.call("simulate_call_start"), "error: \"a call is already active\"");
  EXPECT_EQ(answer("get_call_state"), expected("get_call_state", "demo"));
  // The snapshot and the event keep their keys in the contract's order.
  auto snapshot = nlohmann::ordered_json::parse(probe.call("get_detected_call_snapshot"));
  const auto demo = voro::testing::ordered_contract_case("commands/get_detected_call_snapshot.json", "demo");
  // Each call has a fresh session id; the rest is what the contract says.
  EXPECT_EQ(snapshot.at("detector_session_id").get<std::string>().size(), 36u);
  snapshot["detector_session_id"] = demo.at("result").at("detector_session_id");
  EXPECT_EQ(snapshot, demo.at("result"));
  ASSERT_EQ(probe.events->sent().size(), 1U);
  EXPECT_EQ(probe.events->sent()[0].event, "voro://call-started");
  const auto keys = [](const nlohmann::ordered_json& object) {
    std::vector<std::string> names;
    for (const auto& [key, value] : object.items()) names.push_back(key);
    return names;
  };
  EXPECT_EQ(keys(nlohmann::ordered_json::parse(probe.events->sent()[0].payload)),
            keys(voro::testing::ordered_contract_case("events/call-started.json", "zoom_untitled").at("payload")));
  EXPECT_EQ(answer("simulate_call_end"), expected("simulate_call_end", "ended"));
  EXPECT_EQ(probe.call("simulate_call_end"),
            "error: " + contract_case("commands/simulate_call_end.json", "no_call").at("error").dump());
  EXPECT_EQ(probe.call("simulate_call_start"), "null");
  EXPECT_EQ(answer("force_call_end"), expected("force_call_end", "ended"));
  EXPECT_EQ(answer("force_call_end"), expected("force_call_end", "no_call"));
  EXPECT_EQ(probe.events->sent().back().event, "voro://call-ended");
}

TEST_F(CallBindingsTest, ManualCallStartFailsWhenItCannotBeAnnounced) {
  probe.app.states.emplace<SharedCallState>();
  using voro::testing::contract_case;
  const auto expected = voro::testing::ordered_contract_case("commands/start_manual_call.json", "started").at("result");
  auto started = nlohmann::ordered_json::parse(probe.call("start_manual_call"));
  // Each start has a fresh session id; the rest is what the contract says.
  EXPECT_EQ(started.at("detector_session_id").get<std::string>().size(), 36u);
  started["detector_session_id"] = expected.at("detector_session_id");
  EXPECT_EQ(started, expected);
  probe.events->fail_with("no window");
  EXPECT_EQ(probe.call("start_manual_call"),
            "error: " + contract_case("commands/start_manual_call.json", "no_window").at("error").dump());
}

// A Linux desktop: no automation scripts, Firefox recording, the default microphone running.
TEST_F(CallBindingsTest, DiagnosticsAnswerTheWholeRecordInItsOrder) {
  probe.app.states.emplace<SharedCallState>();
  EXPECT_EQ(probe.call("diagnose_call_detection"),
            "error: \"state not managed for field `micOwner` on command `diagnose_call_detection`. The state must be "
            "registered with the application before this command is used.\"");
  probe.app.states.emplace<MicOwnerFlag>();
  evidence.clients = {{"org.mozilla.firefox", 4242, true, false}};
  evidence.device_running = true;
  const auto answer = probe.call("diagnose_call_detection");
  const auto expected = voro::testing::contract_case("commands/diagnose_call_detection.json", "linux_idle");
  EXPECT_EQ(nlohmann::json::parse(answer), expected.at("result"));
  EXPECT_EQ(answer,
            R"({"chrome_running":false,"safari_running":false,"meet_chrome_automation":{"kind":"ok","matched":false},)"
            R"("meet_title_scan":{"kind":"ok","matched":false},"zoom_cpthost_running":false,)"
            R"("zoom_subprocess_active":false,"zoom_udp_media_active":false,)"
            R"("zoom_window_scan":{"kind":"ok","matched":false},"zoom_observed_window_titles":[],)"
            R"("teams_audio_running":false,"facetime_window_scan":{"kind":"ok","matched":false},)"
            R"("facetime_observed_title":null,"facetime_mic_attributed":false,)"
            R"("phone_window_scan":{"kind":"ok","matched":false},"phone_observed_title":null,)"
            R"("phone_mic_attributed":false,"mic_input_active":true,"process_mic_api_available":true,)"
            R"("process_mic_inputs":[{"bundle_id":"org.mozilla.firefox","pid":4242,"input_active":true,)"
            R"("output_active":false}],"dictation_app_active":false,"mic_owner":"none","current_platform":null,)"
            R"("simulated":false})");
}

TEST_F(CallBindingsTest, DiagnosticsAnswerFromTheBlockingPoolAndTwoAtOnceTakeTurns) {
  probe.app.states.emplace<SharedCallState>();
  probe.app.states.emplace<MicOwnerFlag>();
  evidence.clients = {{"org.mozilla.firefox", 4242, true, false}};
  evidence.device_running = true;
  const auto first = probe.send("diagnose_call_detection");
  const auto second = probe.send("diagnose_call_detection");
  // Nothing is answered on the calling thread: both wait for their tasks.
  EXPECT_FALSE(first->has_value());
  EXPECT_FALSE(second->has_value());
  probe.spawner.run();
  const auto expected = voro::testing::contract_case("commands/diagnose_call_detection.json", "linux_idle");
  for (const auto& answer : {first, second}) {
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(nlohmann::json::parse(answer->value()), expected.at("result"));
  }
  EXPECT_FALSE(watched.overlapped);
}

TEST_F(CallBindingsTest, AccessibilityDumpNeedsAPlatformAndTheScriptingHost) {
  EXPECT_EQ(probe.call("dump_meeting_accessibility_tree", nlohmann::json{{"platform", "Zoom"}}),
            R"(error: "no accessibility text available for Zoom")");
  ASSERT_EQ(scripts.calls().size(), 1U);
  EXPECT_EQ(scripts.calls()[0].program, "osascript");
  scripts.answer_output("Ana Lima\nMute\n");
  EXPECT_EQ(probe.call("dump_meeting_accessibility_tree", nlohmann::json{{"platform", "teams"}}), R"("Ana Lima\nMute")");
  EXPECT_EQ(probe.call("dump_meeting_accessibility_tree"),
            "error: \"invalid args `platform` for command `dump_meeting_accessibility_tree`: command "
            "dump_meeting_accessibility_tree missing required key platform\"");
}

TEST_F(CallBindingsTest, IdentityReadsAnOptionalWindowTitle) {
  const auto unknown = voro::testing::contract_case("commands/current_call_identity.json", "unknown");
  EXPECT_EQ(nlohmann::json::parse(probe.call("current_call_identity")), unknown.at("result"));
  EXPECT_EQ(nlohmann::json::parse(probe.call("current_call_identity", unknown.at("args"))), unknown.at("result"));
  EXPECT_EQ(probe.call("current_call_identity", nlohmann::json{{"windowTitle", 3}}),
            "error: \"invalid args `windowTitle` for command `current_call_identity`: invalid type: integer `3`, "
            "expected a string\"");
}

}  // namespace
}  // namespace voro::calls
