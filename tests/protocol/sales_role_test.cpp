#include "protocol/sales_role.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "protocol/json/record.h"
#include "protocol/minimal_output.h"

namespace voro::protocol::handoff {
namespace {

using testing::expect_minimal_outputs;
using testing::minimal_output;

TEST(SalesRoleRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<UpdateMemberSalesRoleRequest>(R"({"sales_role":"sdr"})"),
  });
}

TEST(SalesRoleRecords, RoleReadsExactTextOrOneKeyObject) {
  struct Row {
    std::string_view text;
    std::string_view expected;  // the role written back, or the reason
  };
  const Row rows[] = {
      {R"("manager")", R"("manager")"},
      {R"({"cs":null})", R"("cs")"},
      {R"("Manager")", "unknown variant `Manager`, expected one of `sdr`, `ae`, `cs`, `manager`"},
      {R"({"ae":1})", "invalid type: integer `1`, expected unit"},
      {"null", "expected value"},
  };
  for (const Row& row : rows) {
    const auto read = json::parse<SalesRole>(row.text);
    EXPECT_EQ(read ? json::to_text(*read) : read.error().reason, row.expected) << row.text;
  }
  EXPECT_EQ(json::to_text(UpdateMemberSalesRoleRequest{SalesRole::kManager}), R"({"sales_role":"manager"})");
}

}  // namespace
}  // namespace voro::protocol::handoff
