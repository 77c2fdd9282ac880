#include "notch/notch_commands.h"

#include <chrono>

#include "base/log.h"
#include "client/session_tokens.h"
#include "notch/drag.h"
#include "notch/guide.h"
#include "notch/hotkeys.h"
#include "notch/notch_environment.h"
#include "notch/panel.h"
#include "session/session_renewal.h"
#include "team/onboarding.h"

namespace voro::notch {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kNotchCommandsLogTarget = "voro_desktop_lib::notch";
constexpr auto kRestoreLimit = 2s;

// `notch_open_workspace` and `notch_open_menu`: the session is made sure of here, the panel opens on the main
// thread without being waited for.
net::Task<Result<void, std::string>> open_workspace(ipc::App& app, net::Runtime& runtime) {
  if (!team::is_onboarding_complete(app)) co_return err(std::string("notch not ready (onboarding incomplete)"));
  const Clock& clock = runtime.clock();
  (void)client::load_session_token(clock);  // refreshes the session held in memory from the keychain
  sync_gateway_session(app);
  if (!client::has_account_session(clock)) {
    net::Deadline limit = runtime.deadline_after(kRestoreLimit);
    // A time-out or a failure is not an error by itself: the check below decides.
    const auto restored = co_await client::restore_session(runtime, limit.token());
    if (restored && *restored) sync_gateway_session(app);
  }
  if (!client::has_account_session(clock)) {
    co_return err(std::string("notch not ready (signed out or session refresh failed)"));
  }
  log::info(kNotchCommandsLogTarget, "notch_open_workspace invoked");
  if (const auto desktop = app.desktop.get()) {
    desktop->run_on_main([&app] {
      if (auto opened = open_workspace_panel(app); !opened) {
        log::warn(kNotchCommandsLogTarget, "notch_open_workspace expand failed", {{"error", opened.error()}});
      }
    });
  }
  co_return Result<void, std::string>{};
}

void register_tier_expansion(ipc::Dispatcher& commands, std::string_view name, NotchTier tier, bool focus) {
  commands.sync(name, [tier, focus](ipc::App& app) { return expand_to_tier(app, tier, focus); }, ipc::app_handle());
}

void register_focus_expansion(ipc::Dispatcher& commands, std::string_view name) {
  commands.sync(
      name,
      [](ipc::App& app, std::optional<bool> focus) {
        return expand_to_tier(app, NotchTier::kLarge, focus.value_or(false));
      },
      ipc::app_handle(), ipc::optional_arg<bool>("focus"));
}

}  // namespace

void register_notch_commands(ipc::Dispatcher& commands, net::Runtime& runtime) {
  register_assistant_commands(commands);
  register_guide_commands(commands, runtime);
  commands.sync("notch_begin_detach_drag", notch_begin_detach_drag, ipc::app_handle());
  commands.sync("notch_call_mode", notch_call_mode, ipc::app_handle(), ipc::arg<bool>("active"));
  commands.sync(
      "notch_camera_size",
      [](NotchPanelState& state, ipc::App& app) {
        const Size size = notch_camera_size(app, state);
        return nlohmann::json::array({size.width, size.height});
      },
      ipc::state<NotchPanelState>("state"), ipc::app_handle());
  commands.sync("notch_collapse", collapse_notch, ipc::app_handle());
  commands.sync(
      "notch_expand", [](ipc::App& app, std::optional<bool> focus) { return expand_notch(app, focus.value_or(true)); },
      ipc::app_handle(), ipc::optional_arg<bool>("focus"));
  register_focus_expansion(commands, "notch_expand_answer");
  register_focus_expansion(commands, "notch_expand_draft");
  register_tier_expansion(commands, "notch_expand_call_log", NotchTier::kLarge, true);
  for (const auto name : {"notch_expand_call_panel", "notch_expand_contact_detail", "notch_expand_morning",
                          "notch_expand_today"}) {
    register_tier_expansion(commands, name, NotchTier::kLarge, false);
  }
  for (const auto name : {"notch_expand_call_streaming", "notch_expand_call_status_panel"}) {
    register_tier_expansion(commands, name, NotchTier::kMedium, false);
  }
  commands.sync("notch_expand_onboarding", expand_notch_onboarding, ipc::app_handle());
  commands.sync(
      "notch_log", [](const std::string& message) { log::info("notch_webview", message); },
      ipc::arg<std::string>("message"));
  commands.sync("notch_open_live_call_workspace", notch_open_live_call_workspace, ipc::app_handle());
  commands.sync("notch_reattach", notch_reattach, ipc::app_handle());
  commands.sync("notch_resize", notch_resize, ipc::app_handle(), ipc::arg<std::uint8_t>("tier"),
                ipc::arg<std::uint32_t>("height"), ipc::optional_arg<std::uint32_t>("width"));
  commands.sync(
      "notch_set_tier",
      [](ipc::App& app, NotchTier tier, std::optional<bool> focus, std::optional<std::uint32_t> height,
         std::optional<std::uint32_t> width) {
        const auto fit = height ? std::optional<CardFit>(CardFit{*height, width}) : std::nullopt;
        return notch_set_tier(app, tier, focus.value_or(false), fit);
      },
      ipc::app_handle(), ipc::arg<NotchTier>("tier"), ipc::optional_arg<bool>("focus"),
      ipc::optional_arg<std::uint32_t>("height"), ipc::optional_arg<std::uint32_t>("width"));
  commands.sync("notch_toggle", notch_toggle, ipc::app_handle());
  commands.sync(
      "notch_window_state",
      [](NotchPanelState& state) {
        return nlohmann::json{{"detached", state.detached.get()},
                              {"dragActive", state.drag_active.load(std::memory_order_acquire)}};
      },
      ipc::state<NotchPanelState>("state"));
  for (const auto name : {"notch_open_workspace", "notch_open_menu"}) {
    commands.async(name, [&runtime](ipc::App& app) { return open_workspace(app, runtime); }, ipc::app_handle());
  }
}

}  // namespace voro::notch
