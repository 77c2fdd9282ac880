#pragma once
// The application handle that command handlers and configure operations receive: the registry of shared states,
// the way to the windows' pages, and the generated configuration the shell was built with.

#include <memory>

#include "platform/event_emitter.h"
#include "shell/state_registry.h"

namespace voro::webapp {
struct GeneratedContext;
}

namespace voro::shell {

struct App {
  std::shared_ptr<const webapp::GeneratedContext> context;  // built before the setup hook runs
  StateRegistry states;
  // Replaced by the desktop shell once it has windows; until then events reach nobody.
  std::shared_ptr<platform::EventEmitter> events = std::make_shared<platform::NoWindowEmitter>();
};

}  // namespace voro::shell
