#pragma once
// Clean-up of request text and the names and times read from it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scheduling/reference_time.h"

namespace voro::act {

// The fewest characters a contact or company search is made with: a shorter query would match most of them.
inline constexpr std::size_t kShortestQuery = 2;

// Words joined with single blanks, each without its leading '@'s ("ping  @@dana" gives "ping dana").
std::string normalize_mention_tokens(std::string_view request);

// Dictated times written as clock times ("four thirty" gives "4:30"). A request with such a phrase comes back in
// ASCII lower case; any other request comes back unchanged.
std::string normalize_spoken_meeting_times(std::string_view request);

// The event, company or person a request is about, with verbs, calendar words, times and filler removed
// ("can you cancel my 3pm sync with Acme Corp tomorrow" gives "acme corp"). May be empty.
std::string extract_calendar_query(std::string_view request);

// The outside person's name for a proposal or invite: from `address` when the request itself holds an e-mail
// address, else from the request's query, else from `address`.
std::string prospect_display_name(std::string_view request, std::string_view address);

// The new start of a meeting move: the time after the request's last " to " when there is one there ("move the
// sync from monday to friday 3pm"), else the time anywhere in the request.
std::optional<std::string> requested_update_start_iso(std::string_view request,
                                                      const scheduling::ReferenceTime& reference);

}  // namespace voro::act
