#include "protocol/product_event.h"

#include <gtest/gtest.h>

#include "protocol/json/record.h"
#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol {
namespace {

using testing::OutcomeRow;
using testing::read_outcome;
using testing::value_outcome;

TEST(ProductEventRecords, MinimalObjectsWriteExactly) {
  testing::expect_minimal_outputs({
      testing::minimal_output<ProductEventArgs>(R"({"name":"","surface":""})"),
      testing::minimal_output<ProductEventRequest>(R"({"name":"","surface":""})"),
      testing::minimal_output<ProductEventResponse>(R"({"ok":false})"),
  });
}

// The command argument arrives as a parsed value.
TEST(ProductEventRecords, ArgsFromTheWebInterface) {
  const OutcomeRow rows[] = {
      {R"({"surface":"notch","name":" first_run ","state":null,"ui":"x"})",
       R"({"name":" first_run ","surface":"notch"})"},
      {R"({"name":"n","surface":"s","state":"open","detection":"auto"})",
       R"({"name":"n","surface":"s","state":"open","detection":"auto"})"},
      {R"({"surface":"s"})", "missing field `name`"},
      {R"({"name":"n"})", "missing field `surface`"},
      {R"({"name":"n","surface":"s","state":3})", "invalid type: integer `3`, expected a string"},
      {R"({"name":"n","surface":"s","detection":true})", "invalid type: boolean `true`, expected a string"},
      {R"("first_run")", R"(invalid type: string "first_run", expected struct ProductEventArgs)"},
      {R"(["n","s",null,"auto"])", R"({"name":"n","surface":"s","detection":"auto"})"},
      {R"(["n","s"])", "invalid length 2, expected struct ProductEventArgs with 4 elements"},
      {R"(["n","s","open"])", "invalid length 3, expected struct ProductEventArgs with 4 elements"},
      {R"(["n","s","open","auto","x"])", "invalid length 5, expected fewer elements in array"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(value_outcome<ProductEventArgs>(row.input), row.expected) << row.input;
}

TEST(ProductEventRecords, RequestLeavesOutWhatIsNone) {
  EXPECT_EQ(json::to_text(ProductEventRequest{"first_run", "onboarding", {}, {}, {}, {}}),
            R"({"name":"first_run","surface":"onboarding"})");
  EXPECT_EQ(json::to_text(ProductEventRequest{"first_run", "onboarding", {}, {}, "1.4.0", "macos"}),
            R"({"name":"first_run","surface":"onboarding","app_version":"1.4.0","platform":"macos"})");
  EXPECT_EQ(json::to_text(ProductEventRequest{"n", "s", "st", "d", "v", "macos"}),
            R"({"name":"n","surface":"s","state":"st","detection":"d","app_version":"v","platform":"macos"})");
}

TEST(ProductEventRecords, Response) {
  const OutcomeRow rows[] = {
      {R"({"ok":false})", R"({"ok":false})"},
      {R"({"ok":true,"ids":[1,2]})", R"({"ok":true})"},
      {"{}", "missing field `ok`"},
      {R"({"ok":null})", "invalid type: null, expected a boolean"},
      {"[true]", R"({"ok":true})"},
      {"[]", "invalid length 0, expected struct ProductEventResponse with 1 element"},
  };
  for (const OutcomeRow& row : rows) {
    EXPECT_EQ(read_outcome<ProductEventResponse>(row.input), row.expected) << row.input;
  }
}

}  // namespace
}  // namespace voro::protocol
