#include "protocol/handoff_requests.h"

#include "protocol/json/record.h"

namespace voro::protocol::handoff {

const json::RecordDesc& describe(json::Tag<CreateHandoffRequest>) {
  static const json::RecordDesc desc = json::record<CreateHandoffRequest>("CreateHandoffRequest", {
      json::required<&CreateHandoffRequest::type>("type"),
      json::required<&CreateHandoffRequest::contact_id>("contact_id"),
      json::optional<&CreateHandoffRequest::deal_id>("deal_id"),
      json::optional<&CreateHandoffRequest::to_user_id>("to_user_id"),
      json::optional<&CreateHandoffRequest::note>("note"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DeclineHandoffRequest>) {
  static const json::RecordDesc desc = json::record<DeclineHandoffRequest>("DeclineHandoffRequest", {
      json::optional<&DeclineHandoffRequest::reason>("reason"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ReassignHandoffRequest>) {
  static const json::RecordDesc desc = json::record<ReassignHandoffRequest>("ReassignHandoffRequest", {
      json::required<&ReassignHandoffRequest::to_user_id>("to_user_id"),
  });
  return desc;
}

}  // namespace voro::protocol::handoff
