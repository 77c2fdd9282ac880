#include "protocol/draft_source_chip.h"

#include "protocol/json/record.h"

namespace voro::protocol::wiki_draft {

const json::RecordDesc& describe(json::Tag<DraftSourceChip>) {
  static const json::RecordDesc desc = json::record<DraftSourceChip>("DraftSourceChip", {
      json::required<&DraftSourceChip::label>("label"),
      json::required<&DraftSourceChip::kind>("kind"),
  });
  return desc;
}

}  // namespace voro::protocol::wiki_draft
