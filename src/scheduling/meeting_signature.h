#pragma once
// Event descriptions written by Voro end with one signature line.

#include <optional>
#include <string>
#include <string_view>

namespace voro::scheduling {

// The description with any earlier signature lines ("sent with voro", "-- Sent by Voro", ...) removed, trimmed,
// and "— Sent with Voro" added after an empty line; "Sent with Voro" alone when nothing else is left.
std::string ensure_voro_meeting_signature(std::optional<std::string_view> description);

}  // namespace voro::scheduling
