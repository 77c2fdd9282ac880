#pragma once
// "Minimal object -> exact output": every record family lists each of its records with the text that a
// value-initialised record writes, and that text must read back and write the same again. A typo in a key, a
// wrong writing rule or a field out of order in a descriptor table shows up here first.
//
//   TEST(TeamRecords, MinimalObjectsWriteExactly) {
//     expect_minimal_outputs({
//         minimal_output<TeamMember>(R"({"user_id":"","email":"","role":"admin"})"),
//     });
//   }

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "protocol/json/record.h"

namespace voro::testing {}  // namespace voro::testing

namespace voro::protocol::testing {

// `testing::` written inside voro::protocol finds this namespace first: let it reach the shared helpers too.
using namespace ::voro::testing;

struct MinimalOutputRow {
  std::string record;
  std::string written;  // what T{} writes
  std::string reread;   // what the expected text writes after reading it back
  std::string_view expected;
};

template <class T>
MinimalOutputRow minimal_output(std::string_view expected) {
  const auto back = json::parse<T>(expected);
  return {std::string(describe(json::Tag<T>{}).name), json::to_text(T{}),
          back ? json::to_text(*back) : "does not read back: " + back.error().text(), expected};
}

inline void expect_minimal_outputs(std::initializer_list<MinimalOutputRow> rows) {
  for (const MinimalOutputRow& row : rows) {
    EXPECT_EQ(row.written, row.expected) << row.record;
    EXPECT_EQ(row.reread, row.expected) << row.record << " read back";
  }
}

}  // namespace voro::protocol::testing
