#include "shell/shell_commands.h"

#include <gtest/gtest.h>

#include "calls/call_state.h"
#include "client/api_base_url.h"
#include "notch/notch_app_state.h"
#include "shell/surface_gate.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_audio_capture.h"
#include "support/command_probe.h"
#include "support/contract_case.h"
#include "support/temp_dir.h"

namespace voro::shell {
namespace {

class ShellCommandsTest : public ::testing::Test {
 protected:
  ShellCommandsTest() { register_shell_commands(probe.commands, {audio, accessibility}); }

  platform::fake::FakeAudioCapture audio;
  platform::fake::FakeAccessibility accessibility;
  testing::CommandProbe probe;
};

TEST_F(ShellCommandsTest, MicOwnerMapsTextsExactlyAndLastCallWins) {
  auto flag = std::make_shared<calls::MicOwnerFlag>();
  probe.app.states.manage(flag);
  const std::pair<const char*, std::uint8_t> cases[] = {
      {"assistant", 1}, {"call", 2}, {"none", 0}, {"call", 2}, {"Assistant", 0}, {"", 0}, {" call", 0}, {"Call", 0},
  };
  for (const auto& [owner, stored] : cases) {
    SCOPED_TRACE(owner);
    EXPECT_EQ(probe.call("set_mic_owner", nlohmann::json{{"owner", owner}}), "null");
    EXPECT_EQ(flag->value.load(), stored);
  }
}

TEST_F(ShellCommandsTest, MicOwnerReadsItsArgumentBeforeTheFlag) {
  const std::string wrong_type =
      "error: \"invalid args `owner` for command `set_mic_owner`: invalid type: integer `5`, expected a string\"";
  EXPECT_EQ(probe.call("set_mic_owner", nlohmann::json{{"owner", 5}}), wrong_type);
  EXPECT_EQ(probe.call("set_mic_owner", nlohmann::json{{"owner", "call"}}),
            "error: \"state not managed for field `state` on command `set_mic_owner`. The state must be registered "
            "with the application before this command is used.\"");
  auto flag = std::make_shared<calls::MicOwnerFlag>();
  probe.app.states.manage(flag);
  EXPECT_EQ(probe.call("set_mic_owner", nlohmann::json{{"owner", 5}}), wrong_type);
  EXPECT_EQ(probe.call("set_mic_owner", nlohmann::json::object()),
            "error: \"invalid args `owner` for command `set_mic_owner`: command set_mic_owner missing required key "
            "owner\"");
  EXPECT_EQ(flag->value.load(), 0);
}

TEST_F(ShellCommandsTest, VoroStateAnswersTheWireName) {
  EXPECT_EQ(probe.call("get_voro_state"),
            "error: \"state not managed for field `state` on command `get_voro_state`. The state must be registered "
            "with the application before this command is used.\"");
  auto notch = std::make_shared<notch::NotchAppState>();
  probe.app.states.manage(notch);
  notch->state = VoroState::Idle;  // a fresh notch starts capturing
  EXPECT_EQ(nlohmann::json::parse(probe.call("get_voro_state")),
            voro::testing::contract_case("commands/get_voro_state.json", "idle").at("result"));
  notch->state = VoroState::Confirm;
  EXPECT_EQ(nlohmann::json::parse(probe.call("get_voro_state")),
            voro::testing::contract_case("commands/get_voro_state.json", "confirm").at("result"));
}

TEST_F(ShellCommandsTest, AudioInputsInThePlatformsOrder) {
  EXPECT_EQ(probe.call("list_audio_input_devices"), "[]");
  audio.set_input_devices({{"usb-2", "Desk Mic", false}, {"", "Unreadable", false}, {"builtin", "Built-in", true},
                           {"no-name", "", false}});
  EXPECT_EQ(probe.call("list_audio_input_devices", nlohmann::json{{"ignored", true}}),
            R"([{"id":"usb-2","name":"Desk Mic","is_default":false},{"id":"builtin","name":"Built-in","is_default":true}])");
}

TEST_F(ShellCommandsTest, DevicesAndStateAnswerTheSettingsPanelsContracts) {
  const auto result = [](const std::string& file, const std::string& name) {
    return testing::contract_case("commands/" + file + ".json", name).at("result");
  };
  EXPECT_EQ(nlohmann::json::parse(probe.call("list_audio_input_devices")), result("list_audio_input_devices", "empty"));
  audio.set_input_devices({{"builtin", "Built-in Microphone", true}, {"headset", "USB Headset", false}});
  EXPECT_EQ(nlohmann::json::parse(probe.call("list_audio_input_devices")),
            result("list_audio_input_devices", "built_in_and_headset"));

  auto notch = std::make_shared<notch::NotchAppState>();
  probe.app.states.manage(notch);
  notch->state = VoroState::Idle;
  EXPECT_EQ(nlohmann::json::parse(probe.call("get_voro_state")), result("get_voro_state", "idle"));
  notch->state = VoroState::Paused;
  EXPECT_EQ(nlohmann::json::parse(probe.call("get_voro_state")), result("get_voro_state", "paused"));
}

TEST_F(ShellCommandsTest, AccessibilityAnswersTheGrantAsItIsNow) {
  EXPECT_EQ(nlohmann::json::parse(probe.call("check_accessibility_access")),
            voro::testing::contract_case("commands/check_accessibility_access.json", "not_granted").at("result"));
  accessibility.set_trusted(true);
  EXPECT_EQ(nlohmann::json::parse(probe.call("check_accessibility_access")),
            voro::testing::contract_case("commands/check_accessibility_access.json", "granted").at("result"));
}

TEST_F(ShellCommandsTest, KeystoneUrlIsResolvedOnEachCall) {
  {
    testing::ScopedEnv env("VORO_API_URL", "http://127.0.0.1:8787//");
    EXPECT_EQ(probe.call("get_keystone_url"), "\"http://127.0.0.1:8787\"");
  }
  testing::ScopedEnv env("VORO_API_URL", std::nullopt);
  EXPECT_EQ(probe.call("get_keystone_url"), "\"" + std::string(client::kBuiltInApiOrigin) + "\"");
}

TEST_F(ShellCommandsTest, EngineStartAnswersNullOnceStartedAndTheFailureBefore) {
  std::string act_failure = "act: no store";
  int detections = 0;
  install_surface_gate(probe.app, {.start_detection = [&](ipc::App&, const EngineWiring&) { ++detections; },
                                   .configure_act = [&](ipc::App&) -> Result<void, std::string> {
                                     if (!act_failure.empty()) return err(act_failure);
                                     return {};
                                   }});
  EXPECT_EQ(probe.call("start_voro_command"), "error: \"act: no store\"");
  act_failure.clear();
  EXPECT_EQ(probe.call("start_voro_command"), "null");
  EXPECT_EQ(probe.call("start_voro_command"), "null");
  EXPECT_EQ(detections, 1);
}

}  // namespace
}  // namespace voro::shell
