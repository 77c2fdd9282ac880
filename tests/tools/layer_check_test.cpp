#include "layer_check/layer_table.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/test_paths.h"

namespace voro::layer_check {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

LayerTable fixture_table() {
  auto read = parse_layer_table(read_file(voro::testing::test_path(VORO_LAYER_FIXTURE) / "layers.txt").value(), "layers.txt");
  EXPECT_THAT(read.problems, IsEmpty());
  return read.table;
}

TEST(LayerCheck, AnUpwardIncludeIsReportedWithItsFileAndTheRule) {
  // high/ including low/ is the table's own direction; folders outside the table are not ours to judge.
  EXPECT_THAT(check_includes(fixture_table(), voro::testing::test_path(VORO_LAYER_FIXTURE) / "src"),
              ElementsAre("src/low/low.h:3: #include \"high/high.h\": low may not use high (layers.txt:2: low:)"));
}

TEST(LayerCheck, AFolderWithoutARowIsReported) {
  EXPECT_THAT(check_folders(fixture_table(), voro::testing::test_path(VORO_LAYER_FIXTURE) / "src"),
              ElementsAre("src/extra/: no row in layers.txt"));
}

TEST(LayerCheck, ALibraryLinkingUpIsReportedWithItsCMakeFile) {
  EXPECT_THAT(check_links(fixture_table(), "high voro_high low voro_low\nlow voro_low high voro_high\n"),
              ElementsAre("src/low/CMakeLists.txt: voro_low links voro_high: low may not use high (layers.txt:2: low:)"));
}

TEST(LayerCheck, UsesReachThroughTheRowsBelow) {
  const auto read = parse_layer_table("base:\nnet: base\nclient: net\n  base\nsession: client\n", "t");
  ASSERT_THAT(read.problems, IsEmpty());
  EXPECT_TRUE(read.table.may_use("session", "base"));
  EXPECT_TRUE(read.table.may_use("session", "session"));
  EXPECT_FALSE(read.table.may_use("net", "client"));
  EXPECT_THAT(read.table.row("client")->uses, ElementsAre("net", "base"));
}

TEST(LayerCheck, ATableThatCouldHoldACycleIsRefused) {
  struct Case {
    const char* table;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"a: b\nb:\n", "t:1: a names b, which is not on a row above it"},
      {"a: a\n", "t:1: a names a, which is not on a row above it"},
      {"a:\na:\n", "t:2: a has a row already"},
      {"a b: c\n", "t:1: expected \"folder: used folders\""},
      {"  a\n", "t:1: a continued row with no row above it"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(parse_layer_table(c.table, "t").problems, ElementsAre(c.problem)) << c.table;
  }
}

}  // namespace
}  // namespace voro::layer_check
