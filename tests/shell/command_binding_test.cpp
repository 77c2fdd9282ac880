// Every command of the command table has a handler once the commands are registered as the program and voro-ipc
// register them (both call shell::register_commands, with their own ports). The names are asked, never invoked:
// some commands relaunch the program, sign out or delete the account.

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "ipc/command_table.h"
#include "net/runtime.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_audio_capture.h"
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
namespace {

// Commands whose subsystems are still being built, so nothing registers them yet. Each name leaves this list in
// the change that registers it; the test prints any name listed here that has meanwhile been bound.
const std::vector<std::string_view> kPendingCommands = {
    "diagnose_call_detection",
    "dump_meeting_accessibility_tree",
    "identify_call",
    "live_call_confirm_consent",
    "live_call_detail",
    "live_call_finalize",
    "live_call_history",
    "live_call_retry_extraction",
    "live_call_set_caller_identity",
    "live_call_set_contact",
    "live_call_set_participants",
    "live_call_start",
    "meeting_call_add_participant",
    "meeting_call_assign_speaker",
    "meeting_crm_create_company",
    "meeting_crm_create_contact",
    "meeting_crm_fetch_contacts",
    "scheduling_list_replied",
    "scheduling_list_waiting",
    "voro_act_calendar_event_from_source",
    "voro_act_pick_email_recipient",
    "voro_act_plan",
    "voro_act_scheduling_book",
    "voro_act_scheduling_send",
    "voro_composio_connect",
    "voro_dictation_deliver_media",
    "voro_dictation_deliver_voice_note",
    "voro_draft_reply",
    "voro_scheduling_check_replies",
    "voro_scheduling_select_slot",
};

bool pending(std::string_view name) {
  return std::ranges::find(kPendingCommands, name) != kPendingCommands.end();
}

TEST(CommandBinding, EveryCommandOfTheTableIsRegistered) {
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
  const CommandPorts ports{audio, accessibility, windows, process,    clock, runtime,  files,
                           workspace, focused,   pasteboard, keys, permissions, scripts};
  testing::CommandProbe probe;
  const auto registered = register_commands(probe.commands, ports);
  ASSERT_TRUE(registered) << registered.error();

  std::vector<std::string_view> unbound;
  std::vector<std::string_view> bound_but_listed;
  for (const auto& command : ipc::command_table()) {
    const bool is_bound = probe.commands.is_registered(command.name);
    if (!is_bound && !pending(command.name)) unbound.push_back(command.name);
    if (is_bound && pending(command.name)) bound_but_listed.push_back(command.name);
  }
  for (const auto name : kPendingCommands) {
    EXPECT_TRUE(ipc::command_kind(name)) << name << " is listed as pending but is not in the command table";
  }
  for (const auto name : bound_but_listed) std::cout << "registered now, drop from the pending list: " << name << '\n';
  std::string listed;
  for (const auto name : unbound) listed.append("\n  ").append(name);
  EXPECT_TRUE(unbound.empty()) << unbound.size() << " commands without a handler:" << listed;
}

}  // namespace
}  // namespace voro::shell
