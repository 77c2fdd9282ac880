#include "protocol/crm_contact.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/json/record.h"

namespace voro::protocol {
namespace {

TEST(CrmContactRecords, ContactListReadsEveryField) {
  const auto contacts = json::parse<std::vector<CrmContact>>(
      R"([{"first_name":"Dana"},)"
      R"({"first_name":"Sam","last_name":"Lee","email":"sam@acme.test","company_id":"co1","company_name":"Acme"}])");
  ASSERT_TRUE(contacts.ok()) << contacts.error().text();
  ASSERT_EQ(contacts->size(), 2U);
  const CrmContact& only_first = (*contacts)[0];
  EXPECT_EQ(only_first.first_name, "Dana");
  EXPECT_FALSE(only_first.last_name || only_first.email || only_first.company_id || only_first.company_name);
  const CrmContact& full = (*contacts)[1];
  EXPECT_EQ(full.last_name, "Lee");
  EXPECT_EQ(full.email, "sam@acme.test");
  EXPECT_EQ(full.company_id, "co1");
  EXPECT_EQ(full.company_name, "Acme");

  const auto null_first = json::parse<std::vector<CrmContact>>(R"([{"first_name":"Dana"},{"first_name":null}])");
  ASSERT_FALSE(null_first.ok());
  EXPECT_EQ(null_first.error().reason, "invalid type: null, expected a string");
  EXPECT_EQ(json::parse<std::vector<CrmContact>>(R"([["Dana"]])")->front().first_name, "Dana");
  EXPECT_EQ(json::parse<std::vector<CrmContact>>(R"([[]])").error().reason,
            "invalid length 0, expected struct CrmContact with 5 elements");
}

}  // namespace
}  // namespace voro::protocol
