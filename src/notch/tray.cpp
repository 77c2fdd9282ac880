#include "notch/tray.h"

#include <fmt/format.h>

#include "base/log.h"
#include "calls/call_commands.h"
#include "notch/assistant_state.h"
#include "notch/notch_environment.h"
#include "notch/panel.h"

namespace voro::notch {
namespace {

constexpr std::string_view kTrayLogTarget = "voro_desktop_lib::notch";

using Kind = platform::TrayMenuEntry::Kind;

}  // namespace

Result<void, std::string> start_call_by_hand(ipc::App& app) {
  const auto calls = app.states.get<calls::SharedCallState>();
  if (!calls) return err(std::string("call detector is not running"));
  calls::AppEventSink events(app);
  auto started = calls::manual_call_start_inner(events, *calls, environment(app).clock);
  if (!started) return err(std::move(started.error()));
  return {};
}

std::vector<platform::TrayMenuEntry> tray_menu() {
  return {
      {Kind::Item, "open_notch", "Open Voro", ""},
      {Kind::Item, "open_contacts", "Open Contacts", ""},
      {Kind::Item, "start_meeting_notes", "Start Meeting Notes", "Super+Shift+M"},
      {Kind::Item, "toggle_pause", "Pause Capture", ""},
      {Kind::Item, "next_state", "Next State (Dev)", ""},
      {Kind::Separator, "", "", ""},
      {Kind::Quit, "quit", "Quit Voro", ""},
  };
}

void handle_tray_menu(ipc::App& app, std::string_view entry_id) {
  if (entry_id == "open_notch") {
    (void)expand_notch(app, true);
  } else if (entry_id == "next_state") {
    if (const auto notch = app.states.get<NotchAppState>()) (void)cycle_state_with(app, *notch);
  } else if (entry_id == "toggle_pause") {
    (void)set_voro_state(app, current_state(app) == VoroState::Paused ? VoroState::Capturing : VoroState::Paused);
  } else if (entry_id == "open_contacts") {
    const auto& open_contacts = environment(app).open_contacts;
    if (auto opened = open_contacts ? open_contacts(app) : Result<void, std::string>{}; !opened) {
      log::warn(kTrayLogTarget, "failed to open notch records for contacts", {{"error", opened.error()}});
    }
  } else if (entry_id == "start_meeting_notes") {
    if (auto started = start_call_by_hand(app); !started) {
      log::warn(kTrayLogTarget, "failed to start meeting notes from tray", {{"error", started.error()}});
    }
  }
}

// Without a tray icon its menu cannot be opened: the log says where its actions are in Voro's own windows.
void note_tray_shown(bool shown) {
  if (shown) {
    log::info(kTrayLogTarget, "the tray icon is shown");
    return;
  }
  log::warn(kTrayLogTarget, std::string(kNoTrayLog));
}

void handle_tray_click(ipc::App& app) {
  if (auto opened = expand_notch(app, true); !opened) {
    log::warn(kTrayLogTarget, "failed to open Voro from menu bar", {{"error", opened.error()}});
  }
}

Result<void, std::string> build_tray(ipc::App& app) {
  const auto desktop = app.desktop.get();
  if (!desktop) return {};
  return desktop->tray().build(platform::TraySpec{
      .id = std::string(kTrayId),
      .icon = tray_icon_for_state(),
      .tooltip = fmt::format("Voro — {}", label(current_state(app))),
      .menu = tray_menu(),
      .on_menu = [&app](std::string_view entry_id) { handle_tray_menu(app, entry_id); },
      .on_left_click = [&app] { handle_tray_click(app); },
      .on_shown_changed = note_tray_shown,
  });
}

}  // namespace voro::notch
