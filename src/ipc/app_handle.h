#pragma once
// The application handle that command handlers and configure operations receive: the registry of shared states,
// the way to the windows' pages, and the generated configuration the shell was built with.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/shared_slot.h"
#include "ipc/state_registry.h"
#include "platform/desktop_shell.h"
#include "platform/event_emitter.h"

namespace voro::webapp {
struct GeneratedContext;
}

namespace voro::ipc {

struct App {
  std::shared_ptr<const webapp::GeneratedContext> context;  // built before the setup hook runs
  StateRegistry states;
  // Replaced by the desktop shell once it has windows, and again as it closes, while tasks on other threads may
  // be using them; until then events reach nobody.
  SharedSlot<platform::EventEmitter> events{std::make_shared<platform::NoWindowEmitter>()};
  // The windows, tray and shortcuts; null without a desktop session.
  SharedSlot<platform::DesktopShell> desktop;
  // What the run events reach, installed by the features that own them: the deep links of team invitations and
  // the restore of the primary window. Until then a run event has nothing to do.
  std::function<void(App&, std::string_view url)> handle_deep_link_url;
  std::function<Result<void, std::string>(App&)> restore_primary_window;
  // The surface gate (the notch home for a finished, signed-in account, else onboarding) and the start of the
  // ask services, installed by the shell. Until then there is nothing to switch or start, which is no failure.
  std::function<Result<void, std::string>(App&)> apply_surface;
  std::function<Result<void, std::string>(App&)> ensure_ask_services;
};

}  // namespace voro::ipc
