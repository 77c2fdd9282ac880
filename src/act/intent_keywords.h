#pragma once
// Keyword tests that tell what a request asks of the calendar or the mail composer.

#include <string_view>

namespace voro::act {

// These three test the text as given: callers put it in ASCII lower case first.
bool has_delete_verb(std::string_view text);
bool has_update_verb(std::string_view text);
bool has_calendar_noun(std::string_view text);

// A request to remove a calendar entry: a delete verb and a calendar noun.
bool is_calendar_delete_intent(std::string_view request);
// A request to move or change a calendar entry; a request with a delete verb too is a delete request.
bool is_calendar_update_intent(std::string_view request);
// The whole request is only "email", "compose", "new email", ... (any case, blanks around allowed).
bool is_bare_compose_intent(std::string_view request);
// The planner's error text says it could not tell which event was meant.
bool mentions_missing_event(std::string_view error_text);

}  // namespace voro::act
