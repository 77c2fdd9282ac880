#include "act/intent_gate.h"

#include <algorithm>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "act/intent_keywords.h"
#include "act/intent_phrases.h"
#include "act/scheduling_intent.h"
#include "base/phrase_rule.h"
#include "base/text.h"
#include "scheduling/meeting_time.h"

namespace voro::act {
namespace {

constexpr std::string_view kActAutomationFlag = "act_automation";
constexpr std::string_view kSchedulingActFlag = "scheduling_act";

// Planner errors that proposing open times answers; any one rule that holds is enough.
const std::vector<PhraseRule>& fallback_rules() {
  static const std::vector<PhraseRule> rules = {
      {{{"confirm if you want to use this address"}}, {}},
      {{{"can't find", "cannot find", "couldn't find"}, {"email", "crm", "connected services"}}, {}},
      {{{"provide details about the meeting"}}, {}},
      {{{"title"}, {"time"}, {"duration"}}, {}},
      {{{"what time should i schedule"}}, {}},
  };
  return rules;
}

bool starts_with_any(std::string_view text, std::span<const std::string_view> openings) {
  return std::any_of(openings.begin(), openings.end(), [&](std::string_view opening) {
    return text.starts_with(opening);
  });
}

std::string_view required_flag(std::string_view request, const scheduling::ReferenceTime& reference) {
  const std::string t = ascii_lower(trim(request));
  const bool question =
      starts_with_any(t, phrases::kQuestionOpenings) && contains_any(t, phrases::kQuestionAuxiliaries);
  if (question || starts_with_any(t, phrases::kListingOpenings)) return kActAutomationFlag;
  const bool scheduling = is_calendar_delete_intent(request) || is_calendar_update_intent(request) ||
                          should_outbound_create(request, reference) || should_direct_book(request, reference) ||
                          is_coordinate_intent(request, reference);
  return scheduling ? kSchedulingActFlag : kActAutomationFlag;
}

}  // namespace

Result<void, std::string> require_act_or_scheduling_for_intent(std::string_view request,
                                                               const scheduling::ReferenceTime& reference,
                                                               const FeatureEnabled& is_enabled) {
  const auto flag = required_flag(request, reference);
  if (is_enabled(flag)) return {};
  return err(fmt::format("feature `{}` is not enabled for this team", flag));
}

bool should_fallback_to_propose_slots(std::string_view error_text, std::string_view request,
                                      const scheduling::ReferenceTime& reference) {
  const std::string r = ascii_lower(request);
  if (has_delete_verb(r) || has_update_verb(r)) return false;
  if (!has_calendar_noun(r) && !contains(r, " with ") && !contains(r, " to ")) return false;
  if (scheduling::has_meeting_datetime(request, reference.offset_minutes, reference.now)) return false;
  const std::string e = ascii_lower(error_text);
  return std::any_of(fallback_rules().begin(), fallback_rules().end(),
                     [&](const PhraseRule& rule) { return rule.matches(e); });
}

}  // namespace voro::act
