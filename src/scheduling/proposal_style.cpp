#include "scheduling/proposal_style.h"

#include <array>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/phrase_rule.h"
#include "base/text.h"

namespace voro::scheduling {
namespace {

using Style = SchedulingProposalStyle;

// Tried in order; the first rule that holds decides. An availability question wins over any day word, and a plain
// request to set up a call leaves the day open unless it asks for times, options or slots.
const std::vector<std::pair<PhraseRule, Style>>& style_rules() {
  static const std::vector<std::pair<PhraseRule, Style>> rules = {
      {{{{"when works", "when are you free", "when are you available", "what time works", "what works for you",
          "let me know when", "share a time", "send times you're free", "your availability"}},
        {}},
       Style::kOpen},
      {{{{"tomorrow"}}, {}}, Style::kTomorrow},
      {{{{"today", "this afternoon", "asap"}}, {}}, Style::kToday},
      {{{{"this week", "next week"}}, {}}, Style::kThisWeek},
      {{{{"send", "schedule", "invite"}, {"meeting", "call"}}, {"times", "options", "slots"}}, Style::kOpen},
  };
  return rules;
}

// One sentence per style, in the order of the styles; "{}" is the call's length in minutes.
constexpr std::array<std::string_view, 5> kIntroSentences = {
    "Here are a few times that work on my end for a {}-minute call:",
    "Here are a few times that work on my end today for a {}-minute call:",
    "Here are a few times that work on my end tomorrow for a {}-minute call:",
    "Here are a few times that work on my end this week for a {}-minute call:",
    "Would you have time for a {}-minute call in the coming days?",
};

}  // namespace

SchedulingProposalStyle infer_scheduling_proposal_style(std::string_view intent) {
  const std::string lowered = ascii_lower(intent);
  for (const auto& [rule, style] : style_rules()) {
    if (rule.matches(lowered)) return style;
  }
  return Style::kDefault;
}

std::string scheduling_proposal_email_intro(SchedulingProposalStyle style, std::int32_t minutes) {
  return fmt::format(fmt::runtime(kIntroSentences.at(static_cast<std::size_t>(style))), minutes);
}

}  // namespace voro::scheduling
