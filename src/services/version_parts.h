#pragma once
// Version texts as the updater compares them: the (major, minor, patch) triple of a dotted text.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace voro::services {

using VersionParts = std::array<std::uint64_t, 3>;  // compared element by element, major first

// "1.2" gives (1, 2, 0); "1.2.3-beta.1" and "1.2.3+7" give (1, 2, 3); pieces after the third are ignored;
// white space around the text is ignored. None when major or minor is missing or a piece is not a decimal number
// ("1", "1..3", "1.x.3", "1.2.-rc").
std::optional<VersionParts> parse_version_parts(std::string_view text);

// Whether a remembered pending version is still ahead of the running one: by triples when both texts give one,
// else when the pending text is not blank and differs from the running text (both trimmed).
bool pending_is_ahead(std::string_view pending, std::string_view running);

}  // namespace voro::services
