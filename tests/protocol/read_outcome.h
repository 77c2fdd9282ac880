#pragma once
// What a record's reader makes of one input, as one comparable text: the record written again when it reads,
// otherwise the failure's reason (without the position). Tables of inputs and outcomes compare against it.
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

#include <nlohmann/json.hpp>

#include "protocol/json/record.h"

namespace voro::testing {}  // namespace voro::testing

namespace voro::protocol::testing {

// `testing::` written inside voro::protocol finds this namespace first: let it reach the shared helpers too.
using namespace ::voro::testing;

template <class T>
std::string read_outcome(std::string_view text) {
  const auto read = json::parse<T>(text);
  return read ? json::to_text(*read) : read.error().reason;
}

// The same input handed over as a command argument: parsed first, then read from the value.
template <class T>
std::string value_outcome(std::string_view text) {
  const auto value = json::parse<nlohmann::json>(text);
  if (!value) return "not JSON: " + value.error().reason;
  const auto read = json::from_value<T>(*value);
  return read ? json::to_text(*read) : read.error().reason;
}

// Rows copy their texts, so a table may also build inputs from shared pieces at run time.
struct OutcomeRow {
  OutcomeRow(std::string_view input_text, std::string_view expected_text)
      : input(input_text), expected(expected_text) {}
  std::string input;
  std::string expected;  // the record written again, or the failure's reason
};

template <class T>
void expect_outcomes(std::span<const OutcomeRow> rows) {
  for (const OutcomeRow& row : rows) EXPECT_EQ(read_outcome<T>(row.input), row.expected) << row.input;
}

}  // namespace voro::protocol::testing
