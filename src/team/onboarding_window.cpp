#include "team/onboarding_window.h"

#include "base/log.h"
#include "client/session_tokens.h"
#include "session/session_hooks.h"
#include "team/onboarding.h"

namespace voro::team {
namespace {

constexpr std::string_view kOnboardingWindowLogTarget = "voro_desktop_lib::onboarding";

}  // namespace

Result<void, std::string> open_onboarding_window(ipc::App& app) {
  const auto desktop = app.desktop.get();
  if (!desktop) return {};
  auto& windows = desktop->windows();
  if (!windows.exists(kOnboardingWindow)) return {};
  if (auto centred = windows.center(kOnboardingWindow); !centred) return centred;
  if (auto shown = windows.show(kOnboardingWindow); !shown) return shown;
  return windows.focus(kOnboardingWindow);
}

void close_onboarding_window(ipc::App& app) {
  const auto desktop = app.desktop.get();
  if (!desktop) return;
  auto& windows = desktop->windows();
  if (windows.exists(kOnboardingWindow)) (void)windows.hide(kOnboardingWindow);
}

void install_onboarding_close(ipc::App& app) {
  const auto desktop = app.desktop.get();
  if (!desktop || !desktop->windows().exists(kOnboardingWindow)) return;
  auto& windows = desktop->windows();
  (void)windows.on_close_requested(kOnboardingWindow, [&app] { close_onboarding_window(app); });
  (void)windows.on_hidden(kOnboardingWindow, [&app] {
    // Looked at once the change that hid the window is over.
    app.desktop->run_on_main([&app] {
      if (client::has_account_session() && is_onboarding_complete(app)) {
        // The notch takes over; the page comes back fresh if onboarding is ever shown again.
        if (auto unloaded = app.desktop->windows().unload(kOnboardingWindow); !unloaded) {
          log::warn(kOnboardingWindowLogTarget, "could not drop the onboarding page", {{"error", unloaded.error()}});
        }
        return;
      }
      if (app.desktop->windows().is_visible(kOnboardingWindow).value_or(true)) return;
      if (app.desktop->tray().shown()) return;
      log::info(kOnboardingWindowLogTarget,
                "the setup window was closed and this desktop shows no tray icon to reopen it: quitting");
      app.desktop->quit();
    });
  });
}

void install_onboarding_window_hook(ipc::App& app) {
  client::install_session_hooks(app, [](client::SessionHooks& hooks) {
    hooks.open_onboarding_window = [](ipc::App& target) -> Result<void, std::string> {
      const auto desktop = target.desktop.get();
      if (!desktop) return {};
      desktop->run_on_main([&target] {
        if (auto opened = open_onboarding_window(target); !opened) {
          log::warn(kOnboardingWindowLogTarget, "failed to open onboarding window", {{"error", opened.error()}});
        }
      });
      return {};
    };
  });
}

}  // namespace voro::team
