#pragma once
// One attendee entry as people write it ("Dana Reyes <Dana@Acme.io>", "\"dana@acme.io\";") reduced to the bare
// lower-case address, or nothing when it holds none.

#include <optional>
#include <string>
#include <string_view>

namespace voro::scheduling {

// Inside angle brackets an at sign is enough; outside them the entry, stripped of < > " ' , ; at both ends, needs an
// at sign and a full stop. ASCII letters are lower-cased; blank entries give nothing.
std::optional<std::string> normalize_attendee_email(std::string_view entry);

}  // namespace voro::scheduling
