#pragma once
// The public web hosts of the conferencing and calendar services, as they appear in tab URLs, window titles and
// the answers of the calendar integration.

#include <string_view>

namespace voro {

inline constexpr std::string_view kMeetHost = "meet.google.com";
inline constexpr std::string_view kZoomHost = "zoom.us";
inline constexpr std::string_view kTeamsWorkHost = "teams.microsoft.com";
inline constexpr std::string_view kTeamsPersonalHost = "teams.live.com";
// Browsers often show only the start of the Teams host in a window title.
inline constexpr std::string_view kTeamsTitleHost = "teams.microsoft";
// Links to calendar events are this host followed by "/calendar/event".
inline constexpr std::string_view kGoogleWebHost = "www.google.com";

}  // namespace voro
