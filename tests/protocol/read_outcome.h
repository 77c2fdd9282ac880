#pragma once
// "Body -> what the web interface would receive": a record read from a response body and written again, or the
// reason its reading failed. Lets a family list its reading and writing rules as one table of rows.
//
//   const OutcomeRow rows[] = {
//       {R"({"ok":true,"extra":1})", R"({"ok":true})"},
//       {R"({})", "missing field `ok`"},
//   };
//   expect_outcomes<InboxLoopActionResponse>(rows);

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "protocol/json/record.h"

namespace voro::protocol::testing {

template <class T>
std::string read_outcome(std::string_view body) {
  const auto read = json::parse<T>(body);
  return read ? json::to_text(*read) : read.error().reason;
}

struct OutcomeRow {
  std::string body;
  std::string expected;  // the text written back, or the read failure's reason
};

template <class T>
void expect_outcomes(std::span<const OutcomeRow> rows) {
  for (const OutcomeRow& row : rows) EXPECT_EQ(read_outcome<T>(row.body), row.expected) << row.body;
}

}  // namespace voro::protocol::testing
