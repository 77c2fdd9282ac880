#pragma once
// The desktop's privacy permissions as the permission commands ask them. The checks never prompt; the prompts run
// on the main thread. The Linux adapter answers from what the X session and the sound server allow.

#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"

namespace voro::platform {

// Microphone authorization as the desktop reports it.
enum class MicrophoneStatus : std::uint8_t { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3, Unknown = 4 };

// The six permissions' places in the desktop's settings.
enum class SettingsPane : std::uint8_t { Calendar, Microphone, SystemAudio, Accessibility, InputMonitoring, ScreenRecording };

// What the desktop answers about each permission. The checks never prompt; the prompts run on the main thread.
class PermissionPlatform {
 public:
  virtual ~PermissionPlatform() = default;
  virtual bool screen_capture_granted() = 0;
  virtual bool accessibility_trusted() = 0;
  virtual bool input_monitoring_granted() = 0;
  virtual MicrophoneStatus microphone_status() = 0;
  virtual bool prompt_accessibility() = 0;
  virtual bool prompt_screen_recording() = 0;
  virtual bool prompt_input_monitoring() = 0;
  // Calls `granted` once, from any thread, when the user has answered.
  virtual void prompt_microphone(std::function<void(bool)> granted) = 0;
  // Shows the desktop's settings for that permission; a failure is a sentence the page shows the user.
  virtual Result<void, std::string> open_settings(SettingsPane pane) = 0;
};

}  // namespace voro::platform
