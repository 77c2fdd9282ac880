#include "notch/notch_startup.h"

#include <system_error>

#include "base/log.h"
#include "notch/assistant_state.h"
#include "notch/hotkeys.h"
#include "notch/hover.h"
#include "notch/native_window.h"
#include "notch/notch_environment.h"
#include "notch/panel.h"
#include "notch/tray.h"
#include "session/session_hooks.h"

namespace voro::notch {
namespace {

constexpr std::string_view kNotchStartupLogTarget = "voro_desktop_lib::notch";

}  // namespace

Result<void, std::string> start_notch(ipc::App& app) {
  app.states.emplace<NotchAppState>();
  app.states.emplace<NotchPanelState>();
  if (auto* windows = notch_window(app)) {
    if (auto elevated = elevate_above_menu_bar(*windows); !elevated) {
      log::warn(kNotchStartupLogTarget, "could not elevate notch above menu bar", {{"error", elevated.error()}});
    }
    if (auto hover = enable_notch_hover_events(*windows); !hover) {
      log::warn(kNotchStartupLogTarget, "could not enable notch hover events", {{"error", hover.error()}});
    }
  }
  const auto geometry = notch_screen_geometry(app);
  log::info(kNotchStartupLogTarget, "starting notch hover watcher", {{"resolved", geometry.has_value()}});
  auto watcher = std::make_shared<HoverThread>();
  try {
    watcher->start(app, geometry);
  } catch (const std::system_error&) {
    return err(std::string("spawn notch hover watcher"));
  }
  app.states.manage(std::move(watcher));
  if (auto tray = build_tray(app); !tray) return tray;
  client::install_session_hooks(app, [](client::SessionHooks& hooks) {
    hooks.hide_notch = hide_notch;
    hooks.preload_notch = preload_notch;
    hooks.clear_tray_meeting = clear_tray_meeting;
    hooks.unregister_notch_hotkeys = unregister_notch_hotkeys;
  });
  (void)hide_notch(app);
  return {};
}

void stop_notch(ipc::App& app) {
  if (const auto watcher = app.states.get<HoverThread>()) watcher->stop();
}

}  // namespace voro::notch
