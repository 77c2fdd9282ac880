#pragma once
// Privacy permissions on Linux. An X session grants no per-application permissions: screen capture and global key
// grabs work exactly when the display opens, accessibility is what the accessibility port says, and the sound
// server lets every program record while it answers (the audio port knows that without waiting). There are no
// prompts, so each one answers by asking again. The settings panes are the desktop's own settings programs.

#include <functional>
#include <string>
#include <utility>

#include "platform/accessibility.h"
#include "platform/audio_capture.h"
#include "platform/permissions.h"

namespace voro::platform::linux_adapter {

class LinuxPermissions final : public PermissionPlatform {
 public:
  using OpenSettings = std::function<Result<void, std::string>(SettingsPane)>;
  // `display_opens`: the one screen-capture probe, shared with screen context and ask.
  LinuxPermissions(AccessibilityPort& accessibility, AudioCapturePort& audio, std::function<bool()> display_opens,
                   OpenSettings open_settings)
      : accessibility_(accessibility),
        audio_(audio),
        display_opens_(std::move(display_opens)),
        open_settings_(std::move(open_settings)) {}

  bool screen_capture_granted() override { return display_opens_(); }
  bool accessibility_trusted() override { return accessibility_.is_process_trusted(); }
  bool input_monitoring_granted() override { return display_opens_(); }
  // Unknown rather than denied without a server: a request then asks again.
  MicrophoneStatus microphone_status() override {
    return audio_.capture_access_granted() ? MicrophoneStatus::Authorized : MicrophoneStatus::Unknown;
  }
  bool prompt_accessibility() override { return accessibility_trusted(); }
  bool prompt_screen_recording() override { return screen_capture_granted(); }
  bool prompt_input_monitoring() override { return input_monitoring_granted(); }
  void prompt_microphone(std::function<void(bool)> granted) override { granted(audio_.capture_access_granted()); }
  Result<void, std::string> open_settings(SettingsPane pane) override { return open_settings_(pane); }

 private:
  AccessibilityPort& accessibility_;
  AudioCapturePort& audio_;
  std::function<bool()> display_opens_;
  OpenSettings open_settings_;
};

}  // namespace voro::platform::linux_adapter
