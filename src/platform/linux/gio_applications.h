#pragma once
// Opening an application by name: a running one is brought to the front through the hook the workspace gives;
// otherwise the installed application (its desktop entry) whose name or identifier matches is started by GIO in
// this process, from the entry's own command line (no shell).

#include <functional>
#include <string_view>

#include "platform/desktop_actions.h"

namespace voro::platform::linux_adapter {

class GioApplications final : public Applications {
 public:
  // Brings a running application of that name or identifier to the front; false when none runs. Empty: only
  // installed applications are started.
  using ActivateRunning = std::function<bool(std::string_view name)>;

  explicit GioApplications(ActivateRunning activate_running = {}) : activate_running_(std::move(activate_running)) {}
  Result<bool, std::string> open(std::string_view name) override;

 private:
  ActivateRunning activate_running_;
};

// Whether a desktop entry answers to `name`: its name, its display name or its identifier without ".desktop",
// ASCII letters compared without case.
bool desktop_entry_matches(std::string_view name, std::string_view entry_name, std::string_view display_name,
                           std::string_view entry_id);

}  // namespace voro::platform::linux_adapter
