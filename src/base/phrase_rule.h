#pragma once
// Keyword rules over text that was put in lower case: plain substring tests, no word boundaries.

#include <span>
#include <string_view>
#include <vector>

namespace voro {

// Holds when every group has one of its phrases in the text and none of the excluded phrases is in it.
struct PhraseRule {
  std::vector<std::vector<std::string_view>> all_of;
  std::vector<std::string_view> none_of;

  bool matches(std::string_view text) const;
};

bool contains_any(std::string_view text, std::span<const std::string_view> phrases);

}  // namespace voro
