#pragma once
// The Voro service's digest of the user's mailbox for the home screen.
//
//   POST /v1/home/inbox-summary   InboxSummaryRequest ({})   InboxSummaryResponse
//
// The response reaches the web interface as read; no field is looked at on the way.

#include <string>
#include <vector>

#include "protocol/home_digest_items.h"
#include "protocol/json/descriptor.h"

namespace voro::protocol {

struct InboxSummaryRequest {};
const json::RecordDesc& describe(json::Tag<InboxSummaryRequest>);

struct InboxEmailSummary {
  std::string id;
  std::string from;
  std::string subject;
  std::string summary;
  bool needs_reply = false;
};
const json::RecordDesc& describe(json::Tag<InboxEmailSummary>);

struct InboxSummaryResponse {
  bool connected = false;
  std::string overview;
  std::vector<InboxEmailSummary> emails;
  std::vector<InboxActionItem> action_items;
  std::vector<MorningBriefSchedulingReply> scheduling_replies;
};
const json::RecordDesc& describe(json::Tag<InboxSummaryResponse>);

}  // namespace voro::protocol
