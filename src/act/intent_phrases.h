#pragma once
// The keyword lists that request reading tests, all lower case and matched as plain substrings (no word
// boundaries) of text put in ASCII lower case. Where a list is tried in order, the first hit decides.

#include <array>
#include <string_view>

namespace voro::act::phrases {

inline constexpr std::array<std::string_view, 6> kDeleteVerbs = {"cancel", "delete", "remove",
                                                                 "drop",   "call off", "clear"};
inline constexpr std::array<std::string_view, 8> kUpdateVerbs = {"reschedule", "move", "change",   "update",
                                                                 "edit",       "push", "postpone", "shift"};
inline constexpr std::array<std::string_view, 8> kCalendarNouns = {
    "meeting", "event", "call", "calendar", "invite", "appointment", "sync", "demo"};
// Compared with the whole trimmed request.
inline constexpr std::array<std::string_view, 8> kBareComposeRequests = {
    "mail", "email", "compose", "new email", "send email", "write email", "draft email", "compose email"};
// The service's planner says one of these when it could not tell which event was meant.
inline constexpr std::array<std::string_view, 3> kMissingEventPhrases = {
    "which event", "couldn't find that on your calendar", "couldn\u2019t find that on your calendar"};
// Removed from a request before the name it is about is read.
inline constexpr std::array<std::string_view, 5> kImmediateTimePhrases = {
    "for right now", "right now", "for now", "as soon as possible", "this instant"};
inline constexpr std::array<std::string_view, 5> kQuestionOpenings = {"what ", "when ", "which ", "where ", "who "};
inline constexpr std::array<std::string_view, 6> kQuestionAuxiliaries = {" did ", " is ",   " are ",
                                                                         " was ", " were ", " have "};
inline constexpr std::array<std::string_view, 2> kListingOpenings = {"show ", "list "};

}  // namespace voro::act::phrases
