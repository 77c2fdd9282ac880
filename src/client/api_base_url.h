#pragma once
// The Voro service's API base URL, shared by the REST client, both WebSockets and the CRM pass-through.

#include <string>
#include <string_view>

namespace voro::client {

// Used when VORO_API_URL is unset.
inline constexpr std::string_view kBuiltInApiOrigin = "https://api.voro.so";

// VORO_API_URL when set (an empty value included), else the built-in origin; normalized. Read afresh each call.
std::string resolve_api_base_url();

// The text without any trailing "/".
std::string normalize_api_base_url(std::string_view url);

}  // namespace voro::client
