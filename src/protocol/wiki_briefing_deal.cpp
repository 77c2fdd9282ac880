#include "protocol/wiki_briefing_deal.h"

#include "protocol/json/record.h"

namespace voro::protocol::wiki_draft {

const json::RecordDesc& describe(json::Tag<WikiBriefingDeal>) {
  static const json::RecordDesc desc = json::record<WikiBriefingDeal>("WikiBriefingDeal", {
      json::required<&WikiBriefingDeal::id>("id"),
      json::required<&WikiBriefingDeal::name>("name"),
      json::required<&WikiBriefingDeal::stage>("stage"),
      json::defaulted<&WikiBriefingDeal::narrative>("narrative"),
      json::defaulted<&WikiBriefingDeal::risks>("risks"),
      json::defaulted<&WikiBriefingDeal::next_steps>("next_steps"),
  });
  return desc;
}

}  // namespace voro::protocol::wiki_draft
