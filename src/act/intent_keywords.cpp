#include "act/intent_keywords.h"

#include <algorithm>

#include "act/intent_phrases.h"
#include "base/phrase_rule.h"
#include "base/text.h"

namespace voro::act {
bool has_delete_verb(std::string_view text) { return contains_any(text, phrases::kDeleteVerbs); }
bool has_update_verb(std::string_view text) { return contains_any(text, phrases::kUpdateVerbs); }
bool has_calendar_noun(std::string_view text) { return contains_any(text, phrases::kCalendarNouns); }

bool is_calendar_delete_intent(std::string_view request) {
  const std::string lowered = ascii_lower(request);
  return has_delete_verb(lowered) && has_calendar_noun(lowered);
}

bool is_calendar_update_intent(std::string_view request) {
  const std::string lowered = ascii_lower(request);
  return !has_delete_verb(lowered) && has_update_verb(lowered) && has_calendar_noun(lowered);
}

bool is_bare_compose_intent(std::string_view request) {
  const std::string lowered = ascii_lower(trim(request));
  if (lowered.empty()) return false;
  const auto& requests = phrases::kBareComposeRequests;
  return std::find(requests.begin(), requests.end(), lowered) != requests.end();
}

bool mentions_missing_event(std::string_view error_text) {
  return contains_any(ascii_lower(error_text), phrases::kMissingEventPhrases);
}

}  // namespace voro::act
