// The permission commands as the onboarding and settings pages call them: the status and its side effects, the
// shared request pattern with its time-outs on the runtime's clock, and the settings panes.

#include "services/permissions.h"

#include <future>
#include <utility>

#include <gtest/gtest.h>

#include "ipc/runtime_spawner.h"
#include "net/runtime.h"
#include "platform/fake/fake_audio_capture.h"
#include "platform/fake/fake_desktop_shell.h"
#include "platform/fake/fake_permissions.h"
#include "platform/fake/fake_script_runner.h"
#include "services/audio_capture_probe.h"
#include "support/command_probe.h"

namespace voro::services {
namespace {

using platform::MicrophoneStatus;

class PermissionsTest : public ::testing::Test {
 protected:
  PermissionsTest() {
    app_.desktop = desktop_;
    app_.events = desktop_;
    audio_.set_capture_access(false);  // nothing is granted until a test says so
    register_permission_commands(commands_, ports_);
  }

  std::future<std::string> send(const std::string& command) {
    auto answered = std::make_shared<std::promise<std::string>>();
    auto future = answered->get_future();
    commands_.dispatch(ipc::Invocation{command, nlohmann::json::object(), ipc::CallingWindow{"onboarding"},
                                       [answered](ipc::Answer answer) {
                                         answered->set_value(voro::testing::answer_text(answer));
                                       }});
    return future;
  }
  // Runs what the main thread is handed until the answer comes.
  std::string finish(std::future<std::string>& answer) {
    for (int waited = 0; waited < 60'000; ++waited) {
      desktop_->run_main_tasks();
      if (answer.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) return answer.get();
    }
    return "unanswered";
  }
  std::string call(const std::string& command) {
    auto answer = send(command);
    return finish(answer);
  }
  // Waits until the request has asked the main thread for its prompt (its time limit runs from then).
  void until_prompt_asked() {
    for (int waited = 0; waited < 60'000 && desktop_->queued_main_tasks() == 0; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(desktop_->queued_main_tasks(), 0U);
  }
  void let_pass(std::chrono::seconds limit) {
    clock_.advance(limit);
    runtime_.check_timers();
  }

  ManualClock clock_;
  net::Runtime runtime_{{.clock = &clock_}};
  platform::fake::FakePermissions platform_;
  platform::fake::FakeScriptRunner scripts_;
  platform::fake::FakeAudioCapture audio_;
  std::shared_ptr<platform::fake::FakeDesktopShell> desktop_ = std::make_shared<platform::fake::FakeDesktopShell>();
  std::atomic<int> hotkeys_ = 0;
  std::atomic<int> screen_context_ = 0;
  PermissionPorts ports_{platform_, scripts_, audio_, runtime_,
                         PermissionHooks{[this](ipc::App&) { ++hotkeys_; }, [this](ipc::App&) { ++screen_context_; }}};
  ipc::App app_;
  ipc::RuntimeSpawner spawner_{runtime_};
  ipc::Dispatcher commands_{app_, spawner_};
};

TEST_F(PermissionsTest, StatusAnswersSixKeysAndCatchesUpOnWhatAGrantAllows) {
  EXPECT_EQ(call("get_permission_status"),
            R"({"screen_recording":false,"accessibility":false,"input_monitoring":false,"microphone":false,)"
            R"("system_audio":false,"calendar":false})");
  EXPECT_EQ(hotkeys_, 1);  // always: the shortcuts follow the session, granted or not
  EXPECT_EQ(screen_context_, 0);

  // Where what is played is captured through the screen, the two grants come together.
  platform_.screen = true;
  audio_.set_capture_access(true);
  EXPECT_EQ(call("get_permission_status"),
            R"({"screen_recording":true,"accessibility":false,"input_monitoring":false,"microphone":false,)"
            R"("system_audio":true,"calendar":false})");
  EXPECT_EQ(screen_context_, 1);

  platform_ = {};
  audio_.set_capture_access(false);
  platform_.accessibility = platform_.input = true;
  platform_.microphone = MicrophoneStatus::Authorized;
  scripts_.answer_output(" 1\n");
  audio_capture_probe().store(true);
  EXPECT_EQ(call("get_permission_status"),
            R"({"screen_recording":false,"accessibility":true,"input_monitoring":true,"microphone":true,)"
            R"("system_audio":true,"calendar":true})");
  EXPECT_EQ(scripts_.calls().at(1).program, "osascript");
}

TEST(CalendarGranted, OnlyAScriptThatEndsWellAndPrintsOneGrants) {
  const std::vector<std::pair<Result<platform::ScriptOutput, platform::ScriptFailure>, bool>> cases = {
      {platform::ScriptOutput{0, "1", {}}, true},
      {platform::ScriptOutput{0, "\t1 \n", {}}, true},
      {platform::ScriptOutput{0, "0\n", {}}, false},
      {platform::ScriptOutput{0, "11", {}}, false},
      {platform::ScriptOutput{1, "1", {}}, false},
      {err(platform::ScriptFailure{platform::ScriptFailure::Kind::NotStarted, "unsupported"}), false},
      {err(platform::ScriptFailure{platform::ScriptFailure::Kind::TimedOut, ""}), false},
  };
  for (const auto& [outcome, granted] : cases) {
    platform::fake::FakeScriptRunner scripts;
    scripts.answer(outcome);
    EXPECT_EQ(calendar_granted(scripts), granted);
  }
}

TEST_F(PermissionsTest, AGrantedPreflightAnswersTrueWithoutPromptingAndRunsTheAfterGrantStep) {
  platform_.input = true;
  platform_.screen = true;
  audio_.set_capture_access(true);
  EXPECT_EQ(call("request_input_monitoring_access"), "true");
  EXPECT_EQ(hotkeys_, 1);
  EXPECT_EQ(call("request_screen_recording_access"), "true");
  EXPECT_EQ(screen_context_, 1);
  // System audio's step (the probe flag) follows only a prompt.
  EXPECT_EQ(call("request_system_audio_access"), "true");
  EXPECT_FALSE(audio_capture_probe().load());
  EXPECT_EQ(platform_.prompts, 0);
}

TEST_F(PermissionsTest, APromptAnswersOnTheMainThread) {
  platform_.input_prompt_answer = true;
  EXPECT_EQ(call("request_input_monitoring_access"), "true");
  EXPECT_EQ(hotkeys_, 1);
  EXPECT_EQ(call("request_screen_recording_access"), "false");
  EXPECT_EQ(screen_context_, 0);
  EXPECT_EQ(platform_.prompts, 2);

  audio_.set_probe_result(err(std::string("no tap")));
  EXPECT_EQ(call("request_system_audio_access"), "false");
  EXPECT_FALSE(audio_capture_probe().load());
  audio_.set_probe_result({});
  EXPECT_EQ(call("request_system_audio_access"), "true");
  EXPECT_TRUE(audio_capture_probe().load());
}

TEST_F(PermissionsTest, AnUnansweredPromptTimesOutOnTheRuntimesClockAndItsLateAnswerIsDropped) {
  auto input = send("request_input_monitoring_access");
  until_prompt_asked();
  let_pass(std::chrono::seconds(9));
  EXPECT_NE(input.wait_for(std::chrono::milliseconds(50)), std::future_status::ready);
  let_pass(std::chrono::seconds(1));
  ASSERT_EQ(input.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(input.get(), R"(error: "permission request timed out")");
  platform_.input_prompt_answer = true;
  desktop_->run_main_tasks();  // the prompt is answered after all: nobody hears it
  EXPECT_EQ(hotkeys_, 0);

  platform_.microphone = MicrophoneStatus::NotDetermined;
  auto microphone = send("request_microphone_access");
  until_prompt_asked();
  desktop_->run_main_tasks();
  let_pass(kLongPromptLimit);
  ASSERT_EQ(microphone.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(microphone.get(), R"(error: "Microphone permission prompt timed out")");
  platform_.microphone_prompt(true);
}

TEST_F(PermissionsTest, MicrophoneStatusDecidesBeforeAnyPrompt) {
  platform_.microphone = MicrophoneStatus::Authorized;
  EXPECT_EQ(call("request_microphone_access"), "true");
  platform_.microphone = MicrophoneStatus::Denied;
  EXPECT_EQ(call("request_microphone_access"), "false");
  platform_.microphone = MicrophoneStatus::Restricted;
  EXPECT_EQ(call("request_microphone_access"), "false");
  EXPECT_EQ(platform_.prompts, 0);

  platform_.microphone = MicrophoneStatus::Unknown;
  auto answer = send("request_microphone_access");
  until_prompt_asked();
  desktop_->run_main_tasks();
  platform_.microphone_prompt(true);
  EXPECT_EQ(finish(answer), "true");
}

TEST_F(PermissionsTest, AccessibilityIsPromptedOncePerProcess) {
  EXPECT_EQ(call("request_accessibility_access"), "false");
  EXPECT_EQ(call("request_accessibility_access"), "false");
  EXPECT_EQ(platform_.prompts, 1);
  platform_.accessibility = true;
  EXPECT_EQ(call("request_accessibility_access"), "true");
}

TEST_F(PermissionsTest, WithoutADesktopRequestsSayWhy) {
  app_.desktop.reset();
  EXPECT_EQ(call("request_screen_recording_access"),
            R"(error: "Could not start permission request: no desktop session")");
  EXPECT_EQ(call("request_microphone_access"),
            R"(error: "Could not request Microphone permission: no desktop session")");
}

// Each command opens its own permission's pane; the platform's sentence reaches the page as it stands.
TEST_F(PermissionsTest, EachSettingsCommandOpensItsPane) {
  using platform::SettingsPane;
  const std::pair<const char*, SettingsPane> commands[] = {
      {"open_calendar_settings", SettingsPane::Calendar},
      {"open_microphone_settings", SettingsPane::Microphone},
      {"open_system_audio_settings", SettingsPane::SystemAudio},
      {"open_accessibility_settings", SettingsPane::Accessibility},
      {"open_input_monitoring_settings", SettingsPane::InputMonitoring},
      {"open_screen_recording_settings", SettingsPane::ScreenRecording},
  };
  for (const auto& [command, pane] : commands) {
    EXPECT_EQ(call(command), "null") << command;
    EXPECT_EQ(platform_.opened.back(), pane) << command;
  }
  EXPECT_TRUE(desktop_->opened_urls().empty());
  platform_.open_failure = "This desktop has no sound settings that Voro can open.";
  EXPECT_EQ(call("open_microphone_settings"), R"(error: "This desktop has no sound settings that Voro can open.")");
}

}  // namespace
}  // namespace voro::services
