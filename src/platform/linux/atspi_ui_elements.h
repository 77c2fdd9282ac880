#pragma once
// Clicking a control of another application through the accessibility bus (AT-SPI), asked of the accessibility
// helper (accessibility_helper.h; how the control is found is said in atspi_controls.h).

#include "platform/desktop_actions.h"
#include "platform/linux/accessibility_helper.h"

namespace voro::platform::linux_adapter {

class AtspiUiElements final : public UiElements {
 public:
  // `helper` must outlive this.
  explicit AtspiUiElements(AccessibilityHelper& helper) : helper_(helper) {}

  // False as well when there is no accessibility bus.
  Result<bool, std::string> click(std::string_view app, ElementKind kind, std::string_view name) override;

 private:
  AccessibilityHelper& helper_;
};

}  // namespace voro::platform::linux_adapter
