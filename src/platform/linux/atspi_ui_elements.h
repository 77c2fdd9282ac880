#pragma once
// Clicking a control of another application through the accessibility bus (AT-SPI): the application is found by
// its name, its active window gets the focus, and the first control of the asked kind and name in that window
// performs its first action. The search and the click run on the accessibility thread (atspi_session.h).

#include "platform/desktop_actions.h"

namespace voro::platform::linux_adapter {

class AtspiUiElements final : public UiElements {
 public:
  // False as well when there is no accessibility bus.
  Result<bool, std::string> click(std::string_view app, ElementKind kind, std::string_view name) override;
};

}  // namespace voro::platform::linux_adapter
