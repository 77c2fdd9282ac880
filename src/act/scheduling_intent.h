#pragma once
// Whether a request asks for scheduling, and of which kind: book one event at the time it names (direct booking),
// send an invite at a default time (outbound creation), or propose open times by e-mail (coordination).

#include <string_view>

#include "scheduling/reference_time.h"

namespace voro::act {

// These two expect text already in ASCII lower case.
bool has_schedule_verb(std::string_view lowered);
bool has_outbound_meeting_send(std::string_view lowered);

// The rest take the request in any case; times in it are read against `reference`.
// A scheduling request with a recipient and a concrete meeting time.
bool should_direct_book(std::string_view request, const scheduling::ReferenceTime& reference);
// An invite request with a recipient and no concrete meeting time.
bool should_outbound_create(std::string_view request, const scheduling::ReferenceTime& reference);
// A scheduling request without a concrete meeting time and without an invite verb.
bool is_coordinate_intent(std::string_view request, const scheduling::ReferenceTime& reference);
bool should_prefer_calendar_create(std::string_view request, const scheduling::ReferenceTime& reference);

}  // namespace voro::act
