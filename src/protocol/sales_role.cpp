#include "protocol/sales_role.h"

#include "protocol/json/record.h"

namespace voro::protocol::handoff {

const json::EnumDesc& describe(json::Tag<SalesRole>) {
  static const json::EnumDesc desc = json::enumeration<SalesRole>({"sdr", "ae", "cs", "manager"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<UpdateMemberSalesRoleRequest>) {
  static const json::RecordDesc desc = json::record<UpdateMemberSalesRoleRequest>("UpdateMemberSalesRoleRequest", {
      json::required<&UpdateMemberSalesRoleRequest::sales_role>("sales_role"),
  });
  return desc;
}

}  // namespace voro::protocol::handoff
