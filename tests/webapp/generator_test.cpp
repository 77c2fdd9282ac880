// The generator as the build runs it: same input, same bytes; and a broken input fails the build.

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/subprocess.h"
#include "support/temp_dir.h"
#include "webapp_gen/permission_config.h"
#include "support/test_paths.h"

namespace voro::webapp_gen {
namespace {

namespace fs = std::filesystem;

int run_generator(const fs::path& bundle, const fs::path& out) {
  const fs::path sources = voro::testing::test_path(VORO_WEBAPP_SOURCE_DIR);
  const auto result = run_program({voro::testing::test_path_text(VORO_WEBAPP_GEN), "--bundle", bundle.string(),
                                   "--permissions", (sources / "permissions.json").string(), "--icon",
                                   (sources / "icons/32x32.png").string(), "--out", out.string()});
  return result ? result->exit_status : -1;
}

std::map<std::string, std::string> outputs(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::directory_iterator(folder)) {
    files[item.path().filename().string()] = read_file(item.path()).value();
  }
  return files;
}

TEST(WebappGenerator, SameInputGivesTheSameBytes) {
  testing::TempDir out;
  ASSERT_EQ(run_generator(voro::testing::test_path(VORO_WEBAPP_FIXTURE_BUNDLE), out.path()), 0);
  const auto first = outputs(out.path());
  EXPECT_EQ(first.size(), 4u);
  ASSERT_EQ(run_generator(voro::testing::test_path(VORO_WEBAPP_FIXTURE_BUNDLE), out.path()), 0);
  EXPECT_EQ(outputs(out.path()), first);
}

TEST(WebappGenerator, ABundleWithoutItsBootDocumentFailsTheBuild) {
  testing::TempDir bundle;
  testing::TempDir out;
  ASSERT_TRUE(write_file_atomically(bundle.path() / "app.js", "app()").ok());
  EXPECT_EQ(run_generator(bundle.path(), out.path()), 1);
  EXPECT_EQ(run_generator(bundle.path() / "missing", out.path()), 1);
}

TEST(PermissionConfig, MergesGrantsOfOneCommand) {
  const auto table = read_permission_config(R"({"grants": [
      {"windows": ["notch"], "commands": {"window": ["hide", "show"]}},
      {"windows": ["meeting", "notch"], "commands": {"window": ["hide"]}}],
    "opener_scope": ["https://*"]})");
  EXPECT_EQ(table.windows_by_command.at("plugin:window|hide"), (std::set<std::string>{"meeting", "notch"}));
  EXPECT_EQ(table.windows_by_command.at("plugin:window|show"), (std::set<std::string>{"notch"}));
  EXPECT_EQ(table.opener_scope, (std::vector<std::string>{"https://*"}));
}

TEST(PermissionConfig, RefusesMalformedConfigurations) {
  for (const char* bad : {
           "not json",
           "[]",
           R"({"grants": {}})",
           R"({"grants": [], "extra": 1})",
           R"({"grants": [{"windows": [], "commands": {"window": ["hide"]}}]})",
           R"({"grants": [{"windows": ["notch"], "commands": {}}]})",
           R"({"grants": [{"windows": ["notch"], "commands": {"window": []}}]})",
           R"({"grants": [{"windows": ["notch"], "commands": {"Window": ["hide"]}}]})",
           R"({"grants": [{"windows": ["notch"], "commands": {"window": ["hide|close"]}}]})",
           R"({"grants": [{"windows": ["no tch"], "commands": {"window": ["hide"]}}]})",
           R"({"grants": [{"windows": ["notch"], "commands": {"window": ["hide"]}, "scope": 1}]})",
           R"({"grants": [], "opener_scope": [""]})",
       }) {
    EXPECT_THROW(read_permission_config(bad), std::runtime_error) << bad;
  }
}

}  // namespace
}  // namespace voro::webapp_gen
