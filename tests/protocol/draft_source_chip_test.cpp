#include "protocol/draft_source_chip.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "protocol/json/record.h"
#include "protocol/minimal_output.h"

namespace voro::protocol::wiki_draft {
namespace {

using testing::expect_minimal_outputs;
using testing::minimal_output;

TEST(DraftSourceChipRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<DraftSourceChip>(R"({"label":"","kind":""})"),
  });
}

TEST(DraftSourceChipRecords, ChipListsReadWholeOrFail) {
  struct Row {
    std::string_view text;
    std::string_view expected;
  };
  const Row rows[] = {
      {R"([{"kind":"crm","extra":[1],"label":"Deal"},["Mail","email"]])",
       R"([{"label":"Deal","kind":"crm"},{"label":"Mail","kind":"email"}])"},
      {R"([{"label":"a","kind":"b"},{"label":"Deal"}])", "missing field `kind`"},
      {R"([{}])", "missing field `label`"},
      {R"([["Mail"]])", "invalid length 1, expected struct DraftSourceChip with 2 elements"},
  };
  for (const Row& row : rows) {
    const auto read = json::parse<std::vector<DraftSourceChip>>(row.text);
    EXPECT_EQ(read ? json::to_text(*read) : read.error().reason, row.expected) << row.text;
  }
}

}  // namespace
}  // namespace voro::protocol::wiki_draft
