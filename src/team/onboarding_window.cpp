#include "team/onboarding_window.h"

#include "base/log.h"
#include "session/session_hooks.h"

namespace voro::team {
namespace {

constexpr std::string_view kTarget = "voro_desktop_lib::onboarding";

}  // namespace

Result<void, std::string> open_onboarding_window(ipc::App& app) {
  if (!app.desktop) return {};
  auto& windows = app.desktop->windows();
  if (!windows.exists(kOnboardingWindow)) return {};
  if (auto centred = windows.center(kOnboardingWindow); !centred) return centred;
  if (auto shown = windows.show(kOnboardingWindow); !shown) return shown;
  return windows.focus(kOnboardingWindow);
}

void close_onboarding_window(ipc::App& app) {
  if (!app.desktop) return;
  auto& windows = app.desktop->windows();
  if (windows.exists(kOnboardingWindow)) (void)windows.hide(kOnboardingWindow);
}

void install_onboarding_window_hook(ipc::App& app) {
  client::install_session_hooks(app, [](client::SessionHooks& hooks) {
    hooks.open_onboarding_window = [](ipc::App& target) -> Result<void, std::string> {
      if (!target.desktop) return {};
      target.desktop->run_on_main([&target] {
        if (auto opened = open_onboarding_window(target); !opened) {
          log::warn(kTarget, "failed to open onboarding window", {{"error", opened.error()}});
        }
      });
      return {};
    };
  });
}

}  // namespace voro::team
