#pragma once
// The public web hosts of the conferencing services, as they appear in tab URLs and window titles.

#include <string_view>

namespace voro::calls {

inline constexpr std::string_view kMeetHost = "meet.google.com";
inline constexpr std::string_view kZoomHost = "zoom.us";
inline constexpr std::string_view kTeamsWorkHost = "teams.microsoft.com";
inline constexpr std::string_view kTeamsPersonalHost = "teams.live.com";
// Browsers often show only the start of the Teams host in a window title.
inline constexpr std::string_view kTeamsTitleHost = "teams.microsoft";

}  // namespace voro::calls
