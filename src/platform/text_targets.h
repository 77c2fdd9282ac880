#pragma once
// The clipboard targets a text is offered as, for items that carry a text among other forms.

#include <string_view>
#include <vector>

#include "platform/pasteboard.h"

namespace voro::platform {

// UTF8_STRING, text/plain;charset=utf-8, TEXT, and STRING (Latin-1) when every character fits.
std::vector<PasteboardEntry> text_targets(std::string_view text);

}  // namespace voro::platform
