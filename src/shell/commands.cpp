#include "shell/commands.h"

#include <stdexcept>

#include "act/act_commands.h"
#include "act/attachment_commands.h"
#include "act/calendar_commands.h"
#include "act/composio_callback.h"
#include "act/connection_commands.h"
#include "act/drive_commands.h"
#include "ask/ask_commands.h"
#include "audio/audio_commands.h"
#include "calls/call_bindings.h"
#include "context/capture_host.h"
#include "context/command_bindings.h"
#include "crm/contact_csv.h"
#include "crm/crm_bindings.h"
#include "crm/home_commands.h"
#include "dictation/dictation_commands.h"
#include "dictation/stream_commands.h"
#include "feature_flags/feature_flags.h"
#include "live/call_stream_commands.h"
#include "live/meeting_window.h"
#include "memory/memory_commands.h"
#include "notch/hotkeys.h"
#include "notch/notch_commands.h"
#include "product_events/product_events.h"
#include "services/permissions.h"
#include "services/service_bindings.h"
#include "session/session_commands.h"
#include "shell/shell_commands.h"
#include "sign_in/sign_in_commands.h"
#include "team/onboarding_bindings.h"
#include "team/team_bindings.h"

namespace voro::shell {
namespace {

// A grant found by the permission checks starts capture. Before start-up has installed the capture host there is
// nothing to start: start-up configures screen context itself.
void start_screen_context(ipc::App& app) {
  const auto host = app.states.get<context::CaptureHost>();
  if (!host) return;
  if (host->registered_engine()) {
    (void)context::start_capture_if_permitted(*host);
  } else {
    (void)context::configure(*host);
  }
}

}  // namespace

Result<void, std::string> register_commands(ipc::Dispatcher& commands, const CommandPorts& ports) {
  try {
    register_shell_commands(commands, ShellCommandPorts{ports.audio, ports.accessibility});
    ask::register_ask_commands(commands, ports.runtime, ports.permissions);
    audio::register_audio_commands(commands, audio::AudioCommandPorts{ports.audio, ports.clock, ports.runtime});
    calls::register_calls_commands(commands, {ports.call_evidence, ports.scripts, ports.runtime, ports.clock});
    live::register_call_stream_commands(commands, ports.runtime);
    live::register_meeting_commands(commands, ports.windows);
    context::register_context_commands(commands);
    crm::register_crm_commands(commands, ports.runtime);
    crm::register_contact_csv_command(commands, ports.runtime, ports.files);
    crm::register_home_commands(commands, ports.runtime, ports.files);
    memory::register_memory_commands(commands);
    notch::register_notch_commands(commands, ports.runtime);
    services::register_services_commands(commands, services::ServicePorts{ports.windows, ports.process, ports.runtime});
    services::register_feature_flag_commands(commands);
    services::register_permission_commands(
        commands, services::PermissionPorts{ports.permissions, ports.scripts, ports.audio, ports.runtime,
                                            {.register_hotkeys = notch::register_notch_hotkeys,
                                             .start_screen_context = start_screen_context}});
    services::register_product_event_commands(commands, ports.runtime);
    dictation::register_dictation_stream_commands(commands, ports.runtime);
    auto capture_target = dictation::register_dictation_commands(
        commands, {ports.accessibility, ports.workspace, ports.focused, ports.pasteboard, ports.keys, ports.clock,
                   ports.runtime});
    commands.app().states.manage(std::make_shared<notch::DictationTargetHook>(std::move(capture_target)));
    act::register_calendar_commands(commands, ports.runtime, ports.scripts);
    act::register_drive_commands(commands, ports.runtime);
    act::register_connection_commands(commands, ports.runtime, act::kComposioCallbackPort);
    act::register_attachment_commands(commands, ports.runtime, ports.files);
    act::register_act_commands(commands, ports.runtime);
    client::register_session_commands(commands, ports.clock);
    client::register_sign_in_commands(commands, ports.runtime);
    team::register_onboarding_commands(commands, ports.runtime, ports.clock);
    team::register_team_commands(commands, ports.runtime);
  } catch (const std::logic_error& failure) {
    return err(std::string(failure.what()));
  }
  return {};
}

}  // namespace voro::shell
