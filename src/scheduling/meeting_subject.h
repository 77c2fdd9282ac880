#pragma once
// The subject line and objective of a scheduled meeting.

#include <optional>
#include <string>
#include <string_view>

namespace voro::scheduling {

// "{company} <> {team}: {objective}", with "Meeting", the default team name and "Intro" standing in for blank
// parts.
std::string scheduling_meeting_subject(std::optional<std::string_view> company, std::optional<std::string_view> team,
                                       std::string_view objective);

// The meeting's purpose from the first keyword of the request ("Demo", "Discovery", ...); "Intro" otherwise.
std::string default_meeting_objective(std::string_view intent);

}  // namespace voro::scheduling
