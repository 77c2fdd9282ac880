#include "protocol/inbox_summary.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::RecordDesc& describe(json::Tag<InboxSummaryRequest>) {
  static const json::RecordDesc desc = json::record<InboxSummaryRequest>("InboxSummaryRequest", {});
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxEmailSummary>) {
  static const json::RecordDesc desc = json::record<InboxEmailSummary>("InboxEmailSummary", {
      json::required<&InboxEmailSummary::id>("id"),
      json::required<&InboxEmailSummary::from>("from"),
      json::required<&InboxEmailSummary::subject>("subject"),
      json::required<&InboxEmailSummary::summary>("summary"),
      json::required<&InboxEmailSummary::needs_reply>("needs_reply"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxSummaryResponse>) {
  static const json::RecordDesc desc = json::record<InboxSummaryResponse>("InboxSummaryResponse", {
      json::required<&InboxSummaryResponse::connected>("connected"),
      json::required<&InboxSummaryResponse::overview>("overview"),
      json::required<&InboxSummaryResponse::emails>("emails"),
      json::required<&InboxSummaryResponse::action_items>("action_items"),
      json::defaulted<&InboxSummaryResponse::scheduling_replies>("scheduling_replies"),
  });
  return desc;
}

}  // namespace voro::protocol
