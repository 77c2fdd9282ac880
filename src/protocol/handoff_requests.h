#pragma once
// The bodies the hand-off commands send (written only); each answer is a HandoffSummary.
//
//   POST /v1/handoffs                  CreateHandoffRequest
//   POST /v1/handoffs/{id}/decline     DeclineHandoffRequest ({} without a reason)
//   POST /v1/handoffs/{id}/reassign    ReassignHandoffRequest

#include <optional>
#include <string>

#include "protocol/handoff.h"
#include "protocol/json/descriptor.h"

namespace voro::protocol::handoff {

struct CreateHandoffRequest {
  HandoffType type = HandoffType::kSdrToAe;  // the only hand-off the desktop starts
  std::string contact_id;
  std::optional<std::string> deal_id;
  std::optional<std::string> to_user_id;
  std::optional<std::string> note;
};
const json::RecordDesc& describe(json::Tag<CreateHandoffRequest>);

struct DeclineHandoffRequest {
  std::optional<std::string> reason;
};
const json::RecordDesc& describe(json::Tag<DeclineHandoffRequest>);

struct ReassignHandoffRequest {
  std::string to_user_id;
};
const json::RecordDesc& describe(json::Tag<ReassignHandoffRequest>);

}  // namespace voro::protocol::handoff
