#pragma once
// A team member's sales role. It belongs with the hand-off records, whose types name pairs of these roles
// ("sdr_to_ae"), and is also the optional `sales_role` of the team member and invitation records.

#include <cstdint>

#include "protocol/json/descriptor.h"

namespace voro::protocol::handoff {

enum class SalesRole : std::uint8_t { kSdr, kAe, kCs, kManager };
const json::EnumDesc& describe(json::Tag<SalesRole>);

// Body of PATCH /v1/team/members/{user_id}/sales-role (written only); the service answers with the member.
struct UpdateMemberSalesRoleRequest {
  SalesRole sales_role = SalesRole::kSdr;
};
const json::RecordDesc& describe(json::Tag<UpdateMemberSalesRoleRequest>);

}  // namespace voro::protocol::handoff
