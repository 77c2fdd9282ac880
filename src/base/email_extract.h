#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace voro {

// The first e-mail address in free text, exactly as written; none when no "@" qualifies.
std::optional<std::string> extract_email_from_text(std::string_view text);

}  // namespace voro
