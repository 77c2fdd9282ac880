#pragma once
// Desktop notifications through the session bus's notification service, asked directly over D-Bus (no helper
// program), on a connection of its own that gives up after two seconds. A desktop without the service, or with a
// session bus that hangs, shows nothing; the failure is only logged.

#include "platform/desktop_actions.h"

namespace voro::platform::linux_adapter {

class DbusNotifier final : public Notifier {
 public:
  void notify(std::string_view title, std::string_view message) override;
};

}  // namespace voro::platform::linux_adapter
