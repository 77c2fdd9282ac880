#include "base/phrase_rule.h"

#include <algorithm>

#include "base/text.h"

namespace voro {

bool contains_any(std::string_view text, std::span<const std::string_view> phrases) {
  return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) { return contains(text, phrase); });
}

bool PhraseRule::matches(std::string_view text) const {
  return std::all_of(all_of.begin(), all_of.end(), [&](const auto& group) { return contains_any(text, group); }) &&
         !contains_any(text, none_of);
}

}  // namespace voro
