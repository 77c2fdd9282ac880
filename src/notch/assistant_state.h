#pragma once
// The assistant state the notch and the tray show, the tray's countdown to the next meeting, and the event that
// tells the pages. Every change refreshes the tray (on the main thread; callers elsewhere wait for it) and is
// sent as `voro://state`; a tray that is not built yet is skipped.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "base/result.h"
#include "base/voro_state.h"
#include "ipc/app_handle.h"
#include "notch/notch_app_state.h"
#include "platform/desktop_shell.h"

namespace voro::notch {

inline constexpr std::string_view kStateEvent = "voro://state";
inline constexpr std::string_view kTrayId = "voro-tray";

using StateResult = Result<void, std::string>;

// Stores the state, pauses or resumes screen context for Paused and Capturing, then `apply_state`.
StateResult set_voro_state(ipc::App& app, VoroState state);
// The stored state; Idle before the notch registered its state.
VoroState current_state(const ipc::App& app);
// Advances to the next state (Error wraps to Idle) and applies it; the state stays advanced on a failure.
Result<VoroState, std::string> cycle_state_with(ipc::App& app, NotchAppState& notch);
std::string_view agent_mood(VoroState state);
// Refreshes the tray's icon, title and tooltip for `state`, then emits `voro://state`. A failed tray update
// ends it without the event.
StateResult apply_state(ipc::App& app, VoroState state);

// Trims and collapses white space ("Meeting" when nothing is left) and cuts to `budget` characters with "…".
std::string clean_meeting_title(std::string_view title, std::size_t budget);
// The tray's text beside the icon: countdown and title, or none when no meeting is coming or running.
// `local_time` turns seconds since the epoch into local time (none when it cannot).
using LocalTime = std::optional<std::tm> (*)(std::int64_t seconds);
std::optional<std::tm> system_local_time(std::int64_t seconds);
std::optional<std::string> tray_title(const std::optional<TrayMeetingReminder>& meeting, std::int64_t now_ms,
                                      LocalTime local_time = system_local_time);
std::string tray_tooltip(VoroState state, const std::optional<TrayMeetingReminder>& meeting, std::int64_t now_ms);

// `set_tray_meeting_reminder`: keeps a meeting that has not ended (start before end), clears it otherwise, then
// applies the stored state.
StateResult set_tray_meeting_reminder(ipc::App& app, NotchAppState& notch, std::optional<TrayMeetingReminder> meeting);
// Drops the reminder and redraws; nothing to do before the notch registered its state.
StateResult clear_tray_meeting(ipc::App& app);

// The tray's one icon: the monogram, white on a 22 x 22 alpha mask.
platform::TrayImage tray_icon_for_state();

}  // namespace voro::notch
