// Every command of the command table has a handler once the commands are registered as the program and voro-ipc
// register them (both call shell::register_commands, with their own ports). The names are asked, never invoked:
// some commands relaunch the program, sign out or delete the account.
//
// The synchronous commands and those started as plain tasks are held against their bindings: the parameters each
// reads, in order (a shared state by the field its refusal names, or an argument key, required or optional). With
// no shared state registered, a command shows its order by the first parameter that refuses it:
//   - with no arguments: the first state or required key;
//   - with a bytes payload: the first state or key of any kind;
//   - with every required key present: the first state, wherever it sits among the keys.
// A command that reads neither a state nor a key is not invoked: it would run.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ipc/command_table.h"
#include "registered_commands.h"

namespace voro::shell {
namespace {

using nlohmann::json;

enum class Read : std::uint8_t { State, Required, Optional };

struct Param {
  Read read;
  std::string name;  // the state's field or the argument key
  json sample;       // a value a required key accepts
};

Param state(std::string_view field) { return {Read::State, std::string(field), nullptr}; }
Param key(std::string_view name, json sample) { return {Read::Required, std::string(name), std::move(sample)}; }
Param optional(std::string_view name) { return {Read::Optional, std::string(name), nullptr}; }

struct Binding {
  std::string_view command;
  ipc::CommandKind kind;
  std::vector<Param> params;
};

const std::vector<Binding>& bindings() {
  using enum ipc::CommandKind;
  const Param call_id = key("callId", "c");
  const Param generation = key("streamGeneration", 1);
  const Param session_id = key("sessionId", "s");
  const Param text = key("text", "t");
  const Param handoff_id = key("handoffId", "h");
  const std::vector<Param> meeting_target{state("meeting"), state("callStream"), call_id, generation};
  const std::vector<Param> meeting_relay{state("meeting"), call_id, generation};
  const std::vector<Param> meeting_open{state("meeting"),     state("callStream"), call_id,
                                        generation,           optional("platform"), optional("contactName"),
                                        optional("startedAtMs"), optional("title"),
                                        key("customerCaptureUnavailable", false)};
  static const std::vector<Binding> table{
      // Notch, tray and hotkeys.
      {"cycle_voro_state", Sync, {state("state")}},
      {"get_agent_mood", Sync, {state("state")}},
      {"notch_begin_detach_drag", Sync, {}},
      {"notch_call_mode", Sync, {key("active", true)}},
      {"notch_camera_size", Sync, {state("state")}},
      {"notch_collapse", Sync, {}},
      {"notch_disarm_hotkey", Sync, {}},
      {"notch_expand", Sync, {optional("focus")}},
      {"notch_expand_answer", Sync, {optional("focus")}},
      {"notch_expand_call_log", Sync, {}},
      {"notch_expand_call_panel", Sync, {}},
      {"notch_expand_call_status_panel", Sync, {}},
      {"notch_expand_call_streaming", Sync, {}},
      {"notch_expand_contact_detail", Sync, {}},
      {"notch_expand_draft", Sync, {optional("focus")}},
      {"notch_expand_morning", Sync, {}},
      {"notch_expand_onboarding", Sync, {}},
      {"notch_expand_today", Sync, {}},
      {"notch_hotkey_input_end", Sync, {}},
      {"notch_log", Sync, {key("message", "m")}},
      {"notch_open_live_call_workspace", Sync, {}},
      {"notch_reattach", Sync, {}},
      {"notch_resize", Sync, {key("tier", 0), key("height", 34), optional("width")}},
      {"notch_set_tier", Sync, {key("tier", "small"), optional("focus"), optional("height"), optional("width")}},
      {"notch_toggle", Sync, {}},
      {"notch_window_state", Sync, {state("state")}},
      {"reregister_hotkeys", Sync, {}},
      {"set_tray_meeting_reminder", Sync, {state("state"), optional("meeting")}},
      // Calls, audio capture and the meeting window.
      {"current_call_candidate_names", Sync, {state("context"), optional("windowTitle")}},
      {"current_call_identity", Sync, {optional("windowTitle")}},
      {"diagnose_call_detection", Async, {state("state"), state("micOwner")}},
      {"dump_meeting_accessibility_tree", Sync, {key("platform", "zoom")}},
      {"force_call_end", Sync, {state("state")}},
      {"get_call_state", Sync, {state("state")}},
      {"get_detected_call_snapshot", Sync, {state("state")}},
      {"list_audio_output_devices", Sync, {}},
      {"live_call_stream_status", Sync, {state("state")}},
      {"live_call_stream_stop", Sync, {call_id, generation, state("state")}},
      {"meeting_close", Sync, meeting_relay},
      {"meeting_get_call_status", Sync, {state("meeting"), state("callStatuses")}},
      {"meeting_get_context", Sync, {state("meeting")}},
      {"meeting_open", Sync, meeting_open},
      {"meeting_prepare", Sync, meeting_open},
      {"meeting_report_customer_capture_unavailable", Sync, meeting_target},
      {"meeting_request_customer_capture_retry", Sync, meeting_relay},
      {"meeting_request_customer_capture_settings", Sync, meeting_relay},
      {"meeting_request_end", Sync, meeting_target},
      {"meeting_return_to_notch", Sync, meeting_target},
      {"meeting_set_customer_capture_unavailable", Sync,
       {state("meeting"), state("callStream"), call_id, generation, key("unavailable", true)}},
      {"native_microphone_capture_status", Sync, {state("state")}},
      {"notch_live_call_request_end", Sync, {state("callStream"), call_id, generation}},
      {"simulate_call_end", Sync, {state("state")}},
      {"simulate_call_start", Sync, {state("state")}},
      {"start_manual_call", Sync, {state("state")}},
      {"start_native_microphone_capture", Async,
       {call_id, generation, optional("microphoneDeviceId"), state("callStream"), state("state")}},
      {"start_system_audio_capture", Async,
       {call_id, generation, state("callStream"), state("systemAudio"), optional("platform")}},
      {"stop_native_microphone_capture", Sync, {call_id, generation, state("state")}},
      {"stop_system_audio_capture", Sync, {call_id, generation, state("systemAudio")}},
      {"system_audio_capture_status", Sync, {state("systemAudio")}},
      // Dictation, screen context and act.
      {"voro_dictation_begin", Sync, {state("state")}},
      {"voro_dictation_target", Async, {state("state"), session_id}},
      {"voro_dictation_selected_text", Async, {state("state"), session_id}},
      {"voro_dictation_previous_text", Async, {state("state"), session_id}},
      {"voro_dictation_cancel", Sync, {state("state"), session_id}},
      {"voro_dictation_clear_sensitive_state", Sync, {state("state")}},
      {"voro_dictation_undo", Async, {state("state"), session_id}},
      {"voro_dictation_replace_last", Async, {state("state"), session_id, text}},
      {"voro_dictation_deliver", Async, {state("state"), session_id, text}},
      {"voro_dictation_deliver_picker_text", Async, {state("state"), session_id, text}},
      {"voro_dictation_deliver_voice_note", Async,
       {state("state"), session_id, key("audioBase64", "AA=="), key("contentType", "audio/wav"),
        key("transcript", "t")}},
      {"voro_dictation_stream_cancel", Sync, {optional("sessionId"), state("state")}},
      {"voro_flow_hold", Sync, {state("gateway")}},
      {"get_context_history", Sync, {state("context"), optional("limit")}},
      {"set_capture_paused", Sync, {state("context"), key("paused", true)}},
      {"voro_context_debug", Sync, {state("context")}},
      {"voro_act_compose_email", Sync, {state("act")}},
      {"voro_inbox_compose_email", Sync, {state("act")}},
      {"voro_act_calendar_draft", Sync, {state("act"), key("draft", json::object())}},
      {"voro_act_cancel", Sync, {state("act")}},
      {"open_calendar_followup", Sync, {key("url", "https://calendar.google.com/")}},
      // CRM, home and the window hand-over.
      {"home_open", Sync, {}},
      {"morning_brief_open", Sync, {}},
      {"app_take_pending_section", Sync, {state("state")}},
      {"crm_open", Sync, {}},
      {"crm_open_call_library", Sync, {}},
      {"crm_open_call_page", Sync, {state("state"), key("callId", "c"), optional("anchorReview")}},
      {"crm_open_call_review", Sync, {state("callPageState"), state("reviewState"), key("callId", "c")}},
      {"crm_open_review_queue", Sync, {state("state"), optional("sourceFilter")}},
      {"crm_open_contact", Sync,
       {state("contactState"), state("reviewState"), state("callPageState"), key("contactId", "c")}},
      {"notch_open_records", Sync, {key("subTab", "contacts"), optional("contactId")}},
      {"notch_take_pending_records", Sync, {state("state")}},
      {"crm_take_pending_call_page", Sync, {state("state")}},
      {"crm_take_pending_review", Sync, {state("state")}},
      {"crm_clear_pending_review", Sync, {state("state")}},
      {"crm_take_pending_review_queue_filter", Sync, {state("state")}},
      {"crm_take_pending_contact", Sync, {state("state")}},
      {"crm_get_active_contact", Sync, {state("state")}},
      {"crm_set_active_contact", Sync, {state("state"), key("contact", json::object())}},
      {"crm_clear_active_contact", Sync, {state("state")}},
      {"chat_open", Sync, {}},
      {"chat_toggle", Sync, {}},
      {"ui_log", Sync, {key("scope", "s"), key("message", "m")}},
      // Onboarding and invitations.
      {"get_onboarding_status", Sync, {state("onboarding")}},
      {"get_onboarding_step", Sync, {state("onboarding")}},
      {"set_onboarding_step", Sync,
       {state("onboarding"), key("step", 1), optional("completed"), optional("handoffRequiresExplicitDismiss")}},
      {"reset_onboarding", Sync, {state("onboarding"), state("snapshots")}},
      {"mark_playbook_skipped", Sync, {state("onboarding")}},
      {"enter_app_after_auth", Sync, {optional("signedIn")}},
      {"sync_onboarding_permissions", Sync, {state("onboarding")}},
      {"onboarding_handoff_peek", Sync, {state("onboarding")}},
      {"onboarding_handoff_snapshot_peek", Sync, {state("onboarding"), state("snapshots"), handoff_id}},
      {"onboarding_handoff_publish_snapshot", Sync,
       {state("onboarding"), state("snapshots"), handoff_id, key("dossier", json::object())}},
      {"onboarding_handoff_ack", Sync, {state("onboarding"), state("snapshots"), handoff_id}},
      {"team_pending_invite", Sync, {}},
      // The shell's own.
      {"set_mic_owner", Sync, {key("owner", "call"), state("state")}},
      {"get_voro_state", Sync, {state("state")}},
      {"list_audio_input_devices", Sync, {}},
      {"check_accessibility_access", Sync, {}},
      {"get_keystone_url", Sync, {}},
      {"start_voro_command", Sync, {}},
      // Started as plain tasks: no key and no state.
      {"crm_fetch_companies", AsyncNoArgs, {}},
      {"crm_fetch_contacts", AsyncNoArgs, {}},
      {"crm_integration_status", AsyncNoArgs, {}},
      {"crm_pick_contact_csv", AsyncNoArgs, {}},
      {"handoff_list_inbox", AsyncNoArgs, {}},
      {"handoff_list_team", AsyncNoArgs, {}},
      {"live_call_history", AsyncNoArgs, {}},
      {"refresh_auth_status", AsyncNoArgs, {}},
      {"read_stored_session", AsyncNoArgs, {}},
      {"team_get_autopilot", AsyncNoArgs, {}},
      {"team_get_business_frame", AsyncNoArgs, {}},
      {"team_get_drive_policy", AsyncNoArgs, {}},
      {"team_list_invites", AsyncNoArgs, {}},
      {"team_list_members", AsyncNoArgs, {}},
      {"team_list_teams", AsyncNoArgs, {}},
      {"team_pending_invites", AsyncNoArgs, {}},
      {"team_retry_pending_invite", AsyncNoArgs, {}},
  };
  return table;
}

// The first parameter that reads one of `reads`.
std::optional<Param> first(const Binding& row, std::initializer_list<Read> reads) {
  const auto found = std::ranges::find_if(row.params, [&](const Param& p) { return std::ranges::count(reads, p.read); });
  if (found == row.params.end()) return std::nullopt;
  return *found;
}

std::string refused(std::string_view reason) { return "error: " + json(std::string(reason)).dump(); }

// What refuses a call whose arguments are an object (bytes = false) or a bytes payload, at parameter `p`.
std::string refusal_at(std::string_view command, const Param& p, bool bytes) {
  if (p.read == Read::State) return refused(ipc::state_not_managed_error(p.name, command));
  const std::string reason =
      bytes ? ipc::bytes_payload_error(command, p.name) : ipc::missing_key_error(command, p.name);
  return refused(ipc::invalid_args_error(p.name, command, reason));
}

json required_keys(const Binding& row) {
  json keys = json::object();
  for (const Param& p : row.params) {
    if (p.read == Read::Required) keys[p.name] = p.sample;
  }
  return keys;
}

class CommandBinding : public ::testing::Test {
 protected:
  RegisteredCommands registered;
  testing::CommandProbe& probe = registered.probe;
};

TEST_F(CommandBinding, EveryCommandOfTheTableIsRegistered) {
  std::string unbound;
  for (const auto& command : ipc::command_table()) {
    if (!probe.commands.is_registered(command.name)) unbound.append("\n  ").append(command.name);
  }
  EXPECT_TRUE(unbound.empty()) << "commands without a handler:" << unbound;
}

TEST_F(CommandBinding, ParametersAreReadInTheOrderOfTheirBindings) {
  for (const Binding& row : bindings()) {
    SCOPED_TRACE(row.command);
    EXPECT_EQ(ipc::command_kind(row.command), row.kind);
    if (row.params.empty()) continue;
    if (const auto p = first(row, {Read::State, Read::Required})) {
      EXPECT_EQ(probe.call(std::string(row.command)), refusal_at(row.command, *p, false));
    }
    EXPECT_EQ(probe.call(std::string(row.command), ipc::Bytes{1}), refusal_at(row.command, row.params.front(), true));
    if (const auto p = first(row, {Read::State})) {
      EXPECT_EQ(probe.call(std::string(row.command), required_keys(row)), refusal_at(row.command, *p, false));
    }
  }
}

}  // namespace
}  // namespace voro::shell
