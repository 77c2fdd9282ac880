#pragma once
// The focused element of another program, read and edited over the accessibility bus (AT-SPI), in the
// accessibility helper (atspi_connection.h). The element is found in the program's active window. Roles are
// reported in the names the paste rules test: entries and single-line text "AXTextField", multi-line text
// "AXTextArea", password text "AXTextField" with the subrole "AXSecureTextField", web documents "AXWebArea",
// sections, panels and groupings "AXGroup", any other role by its AT-SPI name. Text is edited through the element's
// editable text interface.

#include <cstdint>
#include <optional>

#include "platform/focused_element.h"
#include "platform/linux/accessibility_questions.h"

namespace voro::platform::linux_adapter {

// The focused element of the program with that process id, its application's and window's names left empty. None
// when the program is not on the bus or shows no focused element.
std::optional<FocusFields> read_focused_field(std::int32_t pid);

// FocusedElement::replace_text, in that program's focused element.
TextEdit edit_focused_field(const EditFocusedField& edit);

}  // namespace voro::platform::linux_adapter
