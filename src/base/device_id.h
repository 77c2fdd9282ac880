#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace voro {

inline constexpr std::string_view kDeviceIdFileName = "device_id";
inline constexpr std::size_t kDeviceIdFileLimit = 256;

// The persistent id of this installation, sent with every sign-in and token request. Any non-blank UTF-8 text in
// the device_id file is the id (without the white space around it); a file that is missing, blank, not a regular
// file, longer than kDeviceIdFileLimit bytes or not UTF-8 is damaged, and a new UUID is generated and stored in
// its place (a failed write is ignored).
std::string device_id();

}  // namespace voro
