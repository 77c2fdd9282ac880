#pragma once
// The briefing of one deal that the account memory keeps: the `profile` of the deal profile answer, handed to
// the web interface on its own with all six keys.

#include <string>
#include <vector>

#include "protocol/json/descriptor.h"

namespace voro::protocol::wiki_draft {

struct WikiBriefingDeal {
  std::string id;
  std::string name;
  std::string stage;
  std::string narrative;
  std::vector<std::string> risks;
  std::vector<std::string> next_steps;
};
const json::RecordDesc& describe(json::Tag<WikiBriefingDeal>);

}  // namespace voro::protocol::wiki_draft
