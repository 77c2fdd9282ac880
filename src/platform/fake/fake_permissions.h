#pragma once
// Privacy permissions for tests: each answer is a field the test sets; prompts count their calls and answer the
// matching `*_prompt_answer`. The microphone's prompt keeps its callback so the test answers it (or not) itself.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/permissions.h"

namespace voro::platform::fake {

class FakePermissions final : public PermissionPlatform {
 public:
  bool screen = false;
  bool accessibility = false;
  bool input = false;
  MicrophoneStatus microphone = MicrophoneStatus::NotDetermined;
  bool accessibility_prompt_answer = false;
  bool screen_prompt_answer = false;
  bool input_prompt_answer = false;
  int prompts = 0;
  std::function<void(bool)> microphone_prompt;  // set while the microphone prompt waits for the user
  std::vector<SettingsPane> opened;             // the settings panes asked for, in order
  std::optional<std::string> open_failure;      // the answer of every open when set

  bool screen_capture_granted() override { return screen; }
  bool accessibility_trusted() override { return accessibility; }
  bool input_monitoring_granted() override { return input; }
  MicrophoneStatus microphone_status() override { return microphone; }
  bool prompt_accessibility() override { return ++prompts, accessibility_prompt_answer; }
  bool prompt_screen_recording() override { return ++prompts, screen_prompt_answer; }
  bool prompt_input_monitoring() override { return ++prompts, input_prompt_answer; }
  void prompt_microphone(std::function<void(bool)> granted) override {
    ++prompts;
    microphone_prompt = std::move(granted);
  }
  Result<void, std::string> open_settings(SettingsPane pane) override {
    opened.push_back(pane);
    if (open_failure) return err(*open_failure);
    return {};
  }
};

}  // namespace voro::platform::fake
