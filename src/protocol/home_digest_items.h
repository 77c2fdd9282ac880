#pragma once
// The items that both home digests carry, the morning brief (morning_brief.h) and the inbox summary
// (inbox_summary.h): the actions the user's mail calls for and the replies to the user's scheduling proposals.
// Each is read and written only as a list element of those two responses.

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/json/descriptor.h"

namespace voro::protocol {

enum class InboxActionKind : std::uint8_t { kRespond, kDo };
const json::EnumDesc& describe(json::Tag<InboxActionKind>);

struct InboxActionItem {
  std::string title;  // what the user should do
  InboxActionKind kind = InboxActionKind::kRespond;
  std::optional<std::string> related_email_id;  // the `id` of the InboxEmailSummary it comes from
};
const json::RecordDesc& describe(json::Tag<InboxActionItem>);

struct MorningBriefSchedulingReply {
  std::string proposal_id;
  std::string recipient_name;
  std::optional<std::string> company_name;
  std::string reply_snippet;
};
const json::RecordDesc& describe(json::Tag<MorningBriefSchedulingReply>);

}  // namespace voro::protocol
