#include "protocol/home_digest_items.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::EnumDesc& describe(json::Tag<InboxActionKind>) {
  static const json::EnumDesc desc = json::enumeration<InboxActionKind>({"respond", "do"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<InboxActionItem>) {
  static const json::RecordDesc desc = json::record<InboxActionItem>("InboxActionItem", {
      json::required<&InboxActionItem::title>("title"),
      json::required<&InboxActionItem::kind>("kind"),
      json::optional<&InboxActionItem::related_email_id>("related_email_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<MorningBriefSchedulingReply>) {
  static const json::RecordDesc desc = json::record<MorningBriefSchedulingReply>("MorningBriefSchedulingReply", {
      json::required<&MorningBriefSchedulingReply::proposal_id>("proposal_id"),
      json::required<&MorningBriefSchedulingReply::recipient_name>("recipient_name"),
      json::optional<&MorningBriefSchedulingReply::company_name>("company_name"),
      json::required<&MorningBriefSchedulingReply::reply_snippet>("reply_snippet"),
  });
  return desc;
}

}  // namespace voro::protocol
