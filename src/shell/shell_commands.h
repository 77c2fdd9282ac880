#pragma once
// The commands whose whole behaviour lies in the shell: the assistant state, the microphone inputs, the
// accessibility grant, the service's address, and which feature owns the microphone.

#include "ipc/dispatcher.h"
#include "platform/accessibility.h"
#include "platform/audio_capture.h"

namespace voro::shell {

// The ports must outlive the dispatcher.
struct ShellCommandPorts {
  platform::AudioCapturePort& audio;
  platform::AccessibilityPort& accessibility;
};

void register_shell_commands(ipc::Dispatcher& commands, const ShellCommandPorts& ports);

}  // namespace voro::shell
