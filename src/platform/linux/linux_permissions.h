#pragma once
// Privacy permissions on Linux. An X session grants no per-application permissions: screen capture and global key
// grabs work exactly when the display opens, accessibility is what the accessibility port says, and the sound
// server lets every program record. There are no prompts, so each one answers by asking again.

#include <functional>
#include <utility>

#include "platform/accessibility.h"
#include "platform/permissions.h"

namespace voro::platform::linux_adapter {

class LinuxPermissions final : public PermissionPlatform {
 public:
  // `display_opens`: the one screen-capture probe, shared with screen context and ask.
  LinuxPermissions(AccessibilityPort& accessibility, std::function<bool()> display_opens)
      : accessibility_(accessibility), display_opens_(std::move(display_opens)) {}

  bool screen_capture_granted() override { return display_opens_(); }
  bool accessibility_trusted() override { return accessibility_.is_process_trusted(); }
  bool input_monitoring_granted() override { return display_opens_(); }
  MicrophoneStatus microphone_status() override { return MicrophoneStatus::Authorized; }
  bool prompt_accessibility() override { return accessibility_trusted(); }
  bool prompt_screen_recording() override { return screen_capture_granted(); }
  bool prompt_input_monitoring() override { return input_monitoring_granted(); }
  void prompt_microphone(std::function<void(bool)> granted) override { granted(true); }

 private:
  AccessibilityPort& accessibility_;
  std::function<bool()> display_opens_;
};

}  // namespace voro::platform::linux_adapter
