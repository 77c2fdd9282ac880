#pragma once
// The notch's five global shortcuts and hold-to-dictate. They exist only while the user is onboarded and signed
// in. Holding Super+grave for 180 ms starts dictation into the frontmost application's field; a shorter tap does
// nothing. Registration runs on the main thread; a caller elsewhere waits for it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "ipc/app_handle.h"
#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "platform/desktop_shell.h"

namespace voro::notch {

inline constexpr std::string_view kDictationStartEvent = "voro://dictation-start";
inline constexpr std::string_view kDictationStopEvent = "voro://dictation-stop";
inline constexpr std::string_view kOpenChatEvent = "voro://open-chat";
inline constexpr std::string_view kHotkeyArmedEvent = "voro://hotkey-armed";

// The process's hotkey flags, one object per application handle. A hold timer acts only while the generation it
// started with is current and the key is still down; every accepted press, release and unregistration moves the
// generation on.
struct HotkeyState {
  std::atomic<bool> registered{false};
  std::atomic<std::uint64_t> wait_generation{0};
  std::atomic<bool> backtick_down{false};
  std::atomic<bool> hold_active{false};
  std::atomic<std::int64_t> last_session_probe_ms{0};
};

// What starts dictation needs of the dictation feature: recording the frontmost application's field as the
// target. Registered by that feature; without it the step is skipped.
struct DictationTargetHook {
  std::function<void(ipc::App&)> capture_target;
};

// The shortcuts in registration order: Super+Shift+S, +F, +M, +A, Super+grave.
const platform::Shortcut& shortcut_at(std::size_t index);
inline constexpr std::size_t kShortcutCount = 5;

// Registers the five shortcuts when the gate is open and they are not registered; outside the gate removes them.
void register_notch_hotkeys(ipc::App& app);
// Removes the shortcuts and resets every hotkey flag and the hotkey input of the panel.
void unregister_notch_hotkeys(ipc::App& app);
bool hotkeys_registered(ipc::App& app);

// What a shortcut pressed without a session starts: a task on `runtime` that restores the session and, when it
// did, applies the surface gate on the main thread (which registers the shortcuts again).
std::function<void(ipc::App&)> session_restorer(net::Runtime& runtime);

// `notch_disarm_hotkey`: ends a pending or running hold without `voro://dictation-stop`, then disarms.
void disarm_hotkey(ipc::App& app);
// `notch_hotkey_input_end`: disarms and ends the hotkey's input mode.
void end_hotkey_input(ipc::App& app);
void set_hotkey_armed(ipc::App& app, bool armed);

// `cycle_voro_state`, `get_agent_mood`, `notch_disarm_hotkey`, `notch_hotkey_input_end`, `reregister_hotkeys`,
// `set_tray_meeting_reminder`.
void register_assistant_commands(ipc::Dispatcher& commands);

}  // namespace voro::notch
