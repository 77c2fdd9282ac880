#pragma once
// What a page is asked to show when the notch workspace opens: a section, a call page, the review queue or a
// Records tab. Each travels twice, in a pending slot for a page that loads later and in an event for one that
// already listens.

#include <optional>
#include <string>

#include "protocol/json/descriptor.h"

namespace voro::crm {

struct AppNavTarget {
  std::string section;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<AppNavTarget>);

struct CallPageTarget {
  std::string call_id;
  bool anchor_review = false;  // open the call's review rather than its top
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<CallPageTarget>);

struct ReviewQueueTarget {
  std::optional<std::string> source_filter;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<ReviewQueueTarget>);

struct NotchRecordsTarget {
  std::string sub_tab;  // "contacts", "accounts" or "pipeline"; the page reads anything else as "pipeline"
  std::optional<std::string> contact_id;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<NotchRecordsTarget>);

}  // namespace voro::crm
