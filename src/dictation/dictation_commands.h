#pragma once
// The web interface's dictation commands over the one `DictationSession`: begin, target, cancel, clear the
// sensitive state, deliver (and its picker variant, a voice note and GIPHY media), undo, replace the last text, and
// the previous and selected texts. The session's state is read before the arguments. Sign-out purges the session through the
// session hooks.
//
//   auto capture = dictation::register_dictation_commands(commands, devices);
//   capture(app);   // what the hold-to-dictate shortcut runs: begins a session on the frontmost application

#include <functional>

#include "base/clock.h"
#include "ipc/app_handle.h"
#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "platform/accessibility.h"
#include "platform/focused_element.h"
#include "platform/desktop_actions.h"
#include "platform/pasteboard.h"
#include "platform/workspace.h"

namespace voro::dictation {

// The desktop as dictation reaches it; everything must outlive the dispatcher.
struct DictationDevices {
  platform::AccessibilityPort& accessibility;
  platform::Workspace& workspace;
  platform::FocusedElement& focused;
  platform::Pasteboard& pasteboard;
  platform::KeyStrokes& keys;
  Clock& clock;
  net::Runtime& runtime;  // GIPHY downloads and the removal of pasted voice notes
};

void register_dictation_session(ipc::StateRegistry& states);
// Sign-out ends the running session and forgets the last inline paste.
void install_dictation_session_hooks(ipc::App& app);
// Registers the commands and the `actions::InputPorts` shared state (the clipboard and keys of every paste); the
// answer begins (or finds) the session of the app's `DictationSession`, ignoring the
// result, as the hold-to-dictate shortcut needs.
std::function<void(ipc::App&)> register_dictation_commands(ipc::Dispatcher& commands, const DictationDevices& devices);

}  // namespace voro::dictation
