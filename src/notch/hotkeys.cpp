#include "notch/hotkeys.h"

#include <array>
#include <chrono>

#include "base/log.h"
#include "client/jwt.h"
#include "client/session_tokens.h"
#include "notch/assistant_state.h"
#include "notch/main_thread.h"
#include "notch/notch_environment.h"
#include "notch/panel.h"
#include "notch/tray.h"
#include "session/session_renewal.h"

namespace voro::notch {
namespace {

using namespace std::chrono_literals;
using platform::Shortcut;
using platform::ShortcutState;

constexpr std::string_view kHotkeysLogTarget = "voro_desktop_lib::notch";
constexpr auto kHoldThreshold = 180ms;
constexpr std::int64_t kSessionProbeIntervalMs = 2000;
constexpr std::int64_t kUsableTokenSeconds = 60;
// How long a caller off the main thread waits for the shortcuts to be registered or removed.
constexpr auto kRegistrationLimit = 2s;

std::shared_ptr<HotkeyState> flags_of(ipc::App& app) { return app.states.obtain<HotkeyState>(); }

bool account_session(const ipc::App& app) { return client::has_account_session(environment(app).clock); }

std::string_view state_name(ShortcutState state) { return state == ShortcutState::Pressed ? "Pressed" : "Released"; }

void emit(ipc::App& app, std::string_view event, const nlohmann::json& payload) {
  (void)app.events->emit(event, payload);
}

void set_hotkey_input(ipc::App& app, bool value) {
  if (const auto state = panel_state(app)) state->hotkey_input.set(value);
}

// The medium panel the shortcuts open; nothing while the window is being dragged.
WindowResult open_medium_panel(ipc::App& app, bool focus) {
  if (drag_running(app)) return {};
  set_notch_active_tier(app, NotchTier::kMedium);
  return expand_notch_sized(app, focus, *tier_size(NotchTier::kMedium), false);
}

void ensure_hotkey_session(ipc::App& app) {
  if (const auto& restore = environment(app).restore_session) restore(app);
}

void on_cycle_state(ipc::App& app, ShortcutState state) {
  log::info(kHotkeysLogTarget, fmt::format("⌨ Super+Shift+S fired (state={})", state_name(state)));
  if (state != ShortcutState::Pressed) return;
  if (const auto notch = app.states.get<NotchAppState>()) (void)cycle_state_with(app, *notch);
}

void on_ask(ipc::App& app, ShortcutState state) {
  log::info(kHotkeysLogTarget, fmt::format("⌨ Super+Shift+F fired (state={})", state_name(state)));
  const Clock& clock = environment(app).clock;
  const auto token = client::load_session_token(clock);
  if (!token || client::jwt_expires_within(*token, kUsableTokenSeconds, clock)) {
    log::warn(kHotkeysLogTarget, "Super+Shift+F ignored — not signed in");
    return;
  }
  if (state == ShortcutState::Released) {
    emit(app, kDictationStopEvent, nullptr);
    return;
  }
  emit(app, kDictationStartEvent, {{"purpose", "ask"}});
  (void)open_medium_panel(app, true);
}

void on_meeting_notes(ipc::App& app, ShortcutState state) {
  if (state != ShortcutState::Pressed) return;
  if (auto started = start_call_by_hand(app); !started) {
    log::warn(kHotkeysLogTarget, "manual meeting shortcut failed", {{"error", started.error()}});
  }
}

void on_open_chat(ipc::App& app, ShortcutState state) {
  if (state != ShortcutState::Pressed) return;
  (void)client::load_session_token(environment(app).clock);  // refreshes the session held in memory
  sync_gateway_session(app);
  if (!account_session(app)) {
    ensure_hotkey_session(app);
    log::warn(kHotkeysLogTarget, "Super+Shift+A ignored — not signed in");
    return;
  }
  set_hotkey_armed(app, false);
  set_hotkey_input(app, true);
  emit(app, kOpenChatEvent, nullptr);
  (void)open_medium_panel(app, true);
}

// On the main thread, once the hold passed the threshold: only while the press that started it still holds.
void start_hold(ipc::App& app, HotkeyState& flags, std::uint64_t generation) {
  if (flags.wait_generation.load() != generation || !flags.backtick_down.load()) return;
  flags.hold_active.store(true);
  if (!account_session(app)) return;
  set_hotkey_input(app, true);
  log::info(kHotkeysLogTarget, "Super+` hold → dictation");
  if (const auto hook = app.states.get<DictationTargetHook>(); hook && hook->capture_target) hook->capture_target(app);
  emit(app, kDictationStartEvent, {{"purpose", "paste"}});
  // Without focus, so the frontmost application's field keeps it.
  if (account_session(app)) {
    if (auto opened = open_medium_panel(app, false); !opened) {
      log::warn(kHotkeysLogTarget, "dictation notch expand failed", {{"error", opened.error()}});
    }
  }
}

// Whether a press without an account session found one by probing (at most once per interval).
bool probe_session(ipc::App& app, HotkeyState& flags) {
  const Clock& clock = environment(app).clock;
  const auto now = std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall_now().time_since_epoch()).count());
  if (std::max<std::int64_t>(0, now - flags.last_session_probe_ms.load()) < kSessionProbeIntervalMs) return false;
  flags.last_session_probe_ms.store(now);
  (void)client::load_session_token(clock);
  sync_gateway_session(app);
  if (account_session(app)) return true;
  ensure_hotkey_session(app);
  return false;
}

void backtick_down(ipc::App& app) {
  const auto flags = flags_of(app);
  if (!account_session(app) && !probe_session(app, *flags)) {
    log::debug(kHotkeysLogTarget, "Super+` ignored — no account session");
    return;
  }
  if (flags->backtick_down.exchange(true)) return;  // auto-repeat, or a second press without a release
  log::info(kHotkeysLogTarget, "⌨ Super+` pressed");
  flags->hold_active.store(false);
  const std::uint64_t generation = flags->wait_generation.fetch_add(1) + 1;
  auto started = environment(app).start_thread("voro-hotkey-hold", [&app, flags, generation] {
    environment(app).clock.sleep_for(kHoldThreshold);
    if (flags->wait_generation.load() != generation || !flags->backtick_down.load()) return;
    // Checked again on the main thread, where releases are handled, so a release racing this timer either
    // comes first (and the start is dropped) or finds the hold and ends it.
    if (const auto desktop = app.desktop.get()) desktop->run_on_main([&app, flags, generation] { start_hold(app, *flags, generation); });
  });
  if (!started) {
    log::error(kHotkeysLogTarget, "could not start the hold-to-dictate timer", {{"error", started.error()}});
    flags->backtick_down.store(false);
  }
}

void backtick_up(ipc::App& app) {
  const auto flags = flags_of(app);
  if (!flags->backtick_down.exchange(false)) return;  // a release without an accepted press
  flags->wait_generation.fetch_add(1);
  if (flags->hold_active.exchange(false)) {
    emit(app, kDictationStopEvent, nullptr);
  } else {
    log::debug(kHotkeysLogTarget, "Super+` tap ignored — hold to dictate");
  }
}

void on_dictate(ipc::App& app, ShortcutState state) {
  log::info(kHotkeysLogTarget, fmt::format("⌨ Super+` fired (state={})", state_name(state)));
  if (state == ShortcutState::Pressed) {
    backtick_down(app);
  } else {
    backtick_up(app);
  }
}

struct HotkeyDefinition {
  Shortcut shortcut;
  std::string_view registered;
  std::string_view failed;  // with the facility's text
  void (*handler)(ipc::App&, ShortcutState);
};

constexpr auto kSuperShift = Shortcut::Super | Shortcut::Shift;

const std::array<HotkeyDefinition, kShortcutCount>& definitions() {
  static const std::array<HotkeyDefinition, kShortcutCount> table{{
      {{kSuperShift, "s"}, "✓ Super+Shift+S registered", "✗ Super+Shift+S registration failed: {}", on_cycle_state},
      {{kSuperShift, "f"}, "✓ Super+Shift+F registered", "✗ Super+Shift+F registration failed: {}", on_ask},
      {{kSuperShift, "m"}, "✓ Super+Shift+M meeting notes registered", "✗ Super+Shift+M registration failed: {}",
       on_meeting_notes},
      {{kSuperShift, "a"}, "✓ Super+Shift+A ask registered", "✗ Super+Shift+A registration failed: {}", on_open_chat},
      {{Shortcut::Super, "grave"}, "✓ Super+` hold-to-dictate registered", "✗ Super+` dictation registration failed: {}",
       on_dictate},
  }};
  return table;
}

void unregister_shortcuts(platform::GlobalShortcuts& shortcuts) {
  for (const auto& definition : definitions()) shortcuts.unregister(definition.shortcut);
}

// Runs `work` on the main thread and waits for it (at most the registration limit).
template <class F>
void on_main(ipc::App& app, F work) {
  (void)call_on_main(app, environment(app).clock, kRegistrationLimit, [work = std::move(work)]() mutable {
    work();
    return true;
  });
}

}  // namespace

const Shortcut& shortcut_at(std::size_t index) { return definitions().at(index).shortcut; }

void register_notch_hotkeys(ipc::App& app) {
  if (!app.desktop.get()) return;
  on_main(app, [&app] {
    const auto flags = flags_of(app);
    auto& shortcuts = app.desktop->shortcuts();
    if (!environment(app).allowed(app)) {
      unregister_shortcuts(shortcuts);
      flags->registered.store(false);
      return;
    }
    if (flags->registered.load()) return;
    unregister_shortcuts(shortcuts);
    for (const auto& definition : definitions()) {
      auto registered = shortcuts.register_shortcut(
          definition.shortcut, [&app, handler = definition.handler](ShortcutState state) { handler(app, state); });
      if (registered) {
        log::info(kHotkeysLogTarget, definition.registered);
      } else {
        log::error(kHotkeysLogTarget, fmt::format(fmt::runtime(definition.failed), registered.error()));
      }
    }
    flags->registered.store(true);  // also after a failure: `reregister_hotkeys` retries
  });
}

void unregister_notch_hotkeys(ipc::App& app) {
  const auto flags = flags_of(app);
  if (app.desktop.get()) on_main(app, [&app] { unregister_shortcuts(app.desktop->shortcuts()); });
  flags->registered.store(false);
  flags->backtick_down.store(false);
  flags->hold_active.store(false);
  flags->wait_generation.fetch_add(1);
  set_hotkey_armed(app, false);
  set_hotkey_input(app, false);
}

std::function<void(ipc::App&)> session_restorer(net::Runtime& runtime) {
  return [&runtime](ipc::App& app) {
    runtime.spawn([&app, &runtime]() -> net::Task<void> {
      auto restored = co_await client::restore_session(runtime);
      if (!restored) {
        log::debug(kHotkeysLogTarget, "hotkey session restore failed", {{"error", restored.error()}});
        co_return;
      }
      if (!*restored) co_return;
      sync_gateway_session(app);
      const auto desktop = app.desktop.get();
      if (!desktop) co_return;
      desktop->run_on_main([&app] {
        if (!app.apply_surface) return;
        if (auto applied = app.apply_surface(app); !applied) {
          log::warn(kHotkeysLogTarget, "hotkey session restore failed to apply app surface",
                    {{"error", applied.error()}});
        }
      });
    });
  };
}

bool hotkeys_registered(ipc::App& app) { return flags_of(app)->registered.load(); }

void set_hotkey_armed(ipc::App& app, bool armed) {
  if (const auto state = panel_state(app)) state->hotkey_armed.set(armed);
  emit(app, kHotkeyArmedEvent, armed);
}

void disarm_hotkey(ipc::App& app) {
  const auto flags = flags_of(app);
  flags->wait_generation.fetch_add(1);
  flags->backtick_down.store(false);
  flags->hold_active.store(false);
  set_hotkey_armed(app, false);
}

void end_hotkey_input(ipc::App& app) {
  set_hotkey_armed(app, false);
  set_hotkey_input(app, false);
}

void register_assistant_commands(ipc::Dispatcher& commands) {
  commands.sync(
      "cycle_voro_state",
      [](ipc::App& app, NotchAppState& notch) -> Result<std::string, std::string> {
        auto next = cycle_state_with(app, notch);
        if (!next) return err(std::move(next.error()));
        return std::string(wire_name(*next));
      },
      ipc::app_handle(), ipc::state<NotchAppState>("state"));
  // The tray menu's "Quit Voro", also from Voro's own windows: some desktops show no tray.
  commands.sync(
      "quit_app",
      [](ipc::App& app) -> Result<void, std::string> {
        const auto desktop = app.desktop.get();
        if (!desktop) return err(std::string("no desktop session to quit"));
        log::info(kHotkeysLogTarget, "quitting as asked from a window");
        desktop->quit();
        return {};
      },
      ipc::app_handle());
  commands.sync(
      "get_agent_mood",
      [](NotchAppState& notch) {
        std::lock_guard lock(notch.mutex);
        return std::string(agent_mood(notch.state));
      },
      ipc::state<NotchAppState>("state"));
  commands.sync("notch_disarm_hotkey", disarm_hotkey, ipc::app_handle());
  commands.sync("notch_hotkey_input_end", end_hotkey_input, ipc::app_handle());
  commands.sync(
      "reregister_hotkeys",
      [](ipc::App& app) {
        unregister_notch_hotkeys(app);
        register_notch_hotkeys(app);
      },
      ipc::app_handle());
  commands.sync("set_tray_meeting_reminder", set_tray_meeting_reminder, ipc::app_handle(),
                ipc::state<NotchAppState>("state"), ipc::optional_arg<TrayMeetingReminder>("meeting"));
}

}  // namespace voro::notch
