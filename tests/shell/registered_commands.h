#pragma once
// Every command registered as the program and voro-ipc register them (shell::register_commands), on fake ports.

#include <gtest/gtest.h>

#include "base/clock.h"
#include "net/runtime.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_audio_capture.h"
#include "platform/fake/fake_call_evidence.h"
#include "platform/fake/fake_content_protection.h"
#include "platform/fake/fake_desktop_actions.h"
#include "platform/fake/fake_file_dialog.h"
#include "platform/fake/fake_focused_element.h"
#include "platform/fake/fake_pasteboard.h"
#include "platform/fake/fake_permissions.h"
#include "platform/fake/fake_process_control.h"
#include "platform/fake/fake_script_runner.h"
#include "platform/fake/fake_workspace.h"
#include "shell/commands.h"
#include "support/command_probe.h"

namespace voro::shell {

struct RegisteredCommands {
  RegisteredCommands() {
    const auto registered = register_commands(probe.commands, ports);
    EXPECT_TRUE(registered) << registered.error();
  }

  platform::fake::FakeAudioCapture audio;
  platform::fake::FakeAccessibility accessibility;
  platform::fake::FakeContentProtection windows;
  platform::fake::FakeProcessControl process;
  ManualClock clock;
  net::Runtime runtime{{.clock = &clock}};
  platform::fake::FakeFileDialog files;
  platform::fake::FakeWorkspace workspace;
  platform::fake::FakeFocusedElement focused;
  platform::fake::FakePasteboard pasteboard;
  platform::fake::FakeKeyStrokes keys;
  platform::fake::FakePermissions permissions;
  platform::fake::FakeScriptRunner scripts;
  platform::fake::FakeCallEvidence call_evidence;
  const CommandPorts ports{audio,     accessibility, windows,    process, clock,       runtime, files,
                           workspace, focused,       pasteboard, keys,    permissions, scripts, call_evidence};
  testing::CommandProbe probe;
};

}  // namespace voro::shell
