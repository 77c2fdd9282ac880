#include "crm/navigation_targets.h"

#include "protocol/json/record.h"

namespace voro::crm {

namespace json = protocol::json;

const json::RecordDesc& describe(json::Tag<AppNavTarget>) {
  static const json::RecordDesc desc = json::record<AppNavTarget>("AppNavTarget", {
      json::required<&AppNavTarget::section>("section"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CallPageTarget>) {
  static const json::RecordDesc desc = json::record<CallPageTarget>("CallPageTarget", {
      json::required<&CallPageTarget::call_id>("call_id"),
      json::required<&CallPageTarget::anchor_review>("anchor_review"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ReviewQueueTarget>) {
  static const json::RecordDesc desc = json::record<ReviewQueueTarget>("ReviewQueueTarget", {
      json::optional<&ReviewQueueTarget::source_filter>("source_filter").null_when_none(),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<NotchRecordsTarget>) {
  static const json::RecordDesc desc = json::record<NotchRecordsTarget>("NotchRecordsTarget", {
      json::required<&NotchRecordsTarget::sub_tab>("sub_tab"),
      json::optional<&NotchRecordsTarget::contact_id>("contact_id").null_when_none(),
  });
  return desc;
}

}  // namespace voro::crm
