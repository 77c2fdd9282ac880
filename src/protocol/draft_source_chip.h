#pragma once
// One source that a reply drafted by the Voro service drew on, shown as a chip: the elements of the `sources`
// lists of the draft-reply answers, read from the service and written back into command results. The ask
// feature's draft reply has a chip type of its own for its events; this is the wire record.

#include <string>

#include "protocol/json/descriptor.h"

namespace voro::protocol::wiki_draft {

struct DraftSourceChip {
  std::string label;  // the text shown
  std::string kind;   // the sort of source, free text chosen by the service
};
const json::RecordDesc& describe(json::Tag<DraftSourceChip>);

}  // namespace voro::protocol::wiki_draft
