#pragma once
// Stand-in until the draft records land: one source a drafted reply drew on, shown as a chip.
// `kind` is the service's free text; a list of chips keeps the service's order.

#include <string>

#include "protocol/json/descriptor.h"

namespace voro::protocol {

struct DraftSourceChip {
  std::string label;
  std::string kind;
};
const json::RecordDesc& describe(json::Tag<DraftSourceChip>);

}  // namespace voro::protocol
