#pragma once
// Every IPC command of the subsystems built so far, registered with one dispatcher. The desktop shell and the
// headless IPC driver both start here, so both answer the same set.

#include <string>

#include "base/clock.h"
#include "base/result.h"
#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "platform/accessibility.h"
#include "platform/audio_capture.h"
#include "platform/call_evidence.h"
#include "platform/content_protection.h"
#include "platform/file_dialog.h"
#include "platform/desktop_actions.h"
#include "platform/focused_element.h"
#include "platform/pasteboard.h"
#include "platform/permissions.h"
#include "platform/process_control.h"
#include "platform/script_runner.h"
#include "platform/workspace.h"

namespace voro::shell {

// What the commands reach outside the program; everything must outlive the dispatcher.
struct CommandPorts {
  platform::AudioCapturePort& audio;
  platform::AccessibilityPort& accessibility;
  platform::ContentProtection& windows;
  platform::ProcessControl& process;
  Clock& clock;
  net::Runtime& runtime;  // where asynchronous commands reach the Voro service
  platform::FileDialog& files;
  // Dictation: the application in front, its focused field, the clipboard and the keys it presses.
  platform::Workspace& workspace;
  platform::FocusedElement& focused;
  platform::Pasteboard& pasteboard;
  platform::KeyStrokes& keys;
  platform::PermissionPlatform& permissions;
  platform::ScriptRunner& scripts;  // the desktop's automation scripts
  platform::CallEvidence& call_evidence;  // what the call-detection diagnostics probe
};

// A registration that disagrees with the command table is a fault of the program; its text comes back as the
// start-up failure.
Result<void, std::string> register_commands(ipc::Dispatcher& commands, const CommandPorts& ports);

}  // namespace voro::shell
