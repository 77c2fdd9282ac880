#pragma once
// The standard reason phrases of HTTP status codes, for error texts such as "404 Not Found".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace voro::client {

std::optional<std::string_view> reason_phrase(std::uint16_t status);

// The code, a blank and its reason phrase, or "<unknown status code>" for a code without one.
std::string status_line(std::uint16_t status);

}  // namespace voro::client
