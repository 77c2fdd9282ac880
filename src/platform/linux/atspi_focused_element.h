#pragma once
// The focused element of the frontmost application, read over the accessibility bus (AT-SPI) by the accessibility
// helper (accessibility_helper.h; what it reads is said in atspi_fields.h). The application is the process of the
// frontmost X11 window (the shared window-identity rule names it, and its names are the ones reported); the window
// is found on the caller's thread, everything asked of the bus is asked of the helper.

#include <mutex>
#include <optional>

#include "platform/focused_element.h"
#include "platform/linux/accessibility_helper.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_window_identity.h"

namespace voro::platform::linux_adapter {

class AtspiFocusedElement final : public FocusedElement {
 public:
  // `helper` must outlive this.
  explicit AtspiFocusedElement(AccessibilityHelper& helper) : helper_(helper) {}

  std::optional<FocusFields> read_within(std::chrono::milliseconds limit) override;
  TextEdit replace_text(std::int32_t offset, std::string_view text, std::string_view replacement) override;
  bool lost() override { return helper_.lost(); }
  bool unanswered() override { return helper_.unanswered(); }

 private:
  // The frontmost window and its program.
  std::optional<X11WindowIdentity> front_window();

  AccessibilityHelper& helper_;
  std::mutex mutex_;
  std::optional<X11Connection> x_;
};

}  // namespace voro::platform::linux_adapter
