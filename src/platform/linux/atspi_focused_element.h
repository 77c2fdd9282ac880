#pragma once
// The focused element of the frontmost application, read over the accessibility bus (AT-SPI). The application is
// the process of the frontmost X11 window (the shared window-identity rule names it); its focused element is
// found in its active window. Roles are reported in the names the paste rules test: entries and single-line text
// "AXTextField", multi-line text "AXTextArea", password text "AXTextField" with the subrole
// "AXSecureTextField", web documents "AXWebArea", sections, panels and groupings "AXGroup", any other role by
// its AT-SPI name. Without an accessibility bus nothing can be read. Text is edited through the element's editable
// text interface. The frontmost window is found on the caller's thread; everything asked of the bus is asked on the
// accessibility thread (atspi_session.h).

#include <mutex>
#include <optional>

#include "platform/focused_element.h"
#include "platform/linux/atspi_session.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_window_identity.h"

namespace voro::platform::linux_adapter {

class AtspiFocusedElement final : public FocusedElement {
 public:
  std::optional<FocusFields> read_within(std::chrono::milliseconds limit) override;
  TextEdit replace_text(std::int32_t offset, std::string_view text, std::string_view replacement) override;
  bool lost_until_restart() override { return atspi_connection_lost(); }
  bool unanswered() override { return accessibility_unanswered(); }

 private:
  // The frontmost window and its program.
  std::optional<X11WindowIdentity> front_window();

  std::mutex mutex_;
  std::optional<X11Connection> x_;
};

}  // namespace voro::platform::linux_adapter
