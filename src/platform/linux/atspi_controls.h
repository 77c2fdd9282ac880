#pragma once
// Clicking a control of another application over the accessibility bus (AT-SPI), in the accessibility helper
// (atspi_connection.h): the application is found by its name, its active window gets the focus, and the first
// control of the asked kind and name in that window performs its first action.

#include <string>

#include "base/result.h"
#include "platform/linux/accessibility_questions.h"

namespace voro::platform::linux_adapter {

// UiElements::click: false when there is no such application or control.
Result<bool, std::string> click_control(const ClickControl& click);

}  // namespace voro::platform::linux_adapter
