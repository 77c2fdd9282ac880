#include "base/app_paths.h"

#include <gtest/gtest.h>

#include "base/voro_state.h"
#include "support/temp_dir.h"

namespace voro {
namespace {

using testing::ScopedEnv;

TEST(AppPaths, UseTheDataFolderWithTheIdentifierAndTheVoroFolderBesideIt) {
  ScopedEnv xdg("XDG_DATA_HOME", "/data/user");
  EXPECT_EQ(app_support_path("voro.log"), "/data/user/com.voro.app/voro.log");
  EXPECT_EQ(context_db_path(), "/data/user/Voro/context.db");
}

TEST(AppPaths, FallBackToHomeThenTheTemporaryFolder) {
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  {
    ScopedEnv home("HOME", "/home/ana");
    EXPECT_EQ(app_support_path("device_id"), "/home/ana/.local/share/com.voro.app/device_id");
  }
  ScopedEnv home("HOME", std::nullopt);
  testing::TempDir scratch;
  ScopedEnv tmp("TMPDIR", scratch.path().string());
  EXPECT_EQ(app_support_path("device_id"), scratch.path() / "com.voro.app" / "device_id");
  EXPECT_EQ(context_db_path(), scratch.path() / "Voro" / "context.db");
}

TEST(AppPaths, RelativeDataFolderIsIgnored) {
  ScopedEnv xdg("XDG_DATA_HOME", "relative/dir");
  ScopedEnv home("HOME", "/home/ana");
  EXPECT_EQ(app_support_path("x"), "/home/ana/.local/share/com.voro.app/x");
}

TEST(BundleId, RecognisesBothIdentifiersInAnyCase) {
  const std::pair<const char*, bool> cases[] = {
      {"com.voro.app", true},      {"COM.VORO.APP", true},      {"com.voro.app.dev", true},
      {"Com.Voro.App.DEV", true},  {"com.voro.app ", false},    {"com.voro.ap", false},
      {"com.voro.app.de", false},  {"", false},                 {"com.voro.apps", false},
  };
  for (const auto& [id, expected] : cases) EXPECT_EQ(is_voro_bundle_id(id), expected) << id;
}

TEST(VoroStateNames, WireNamesAndLabelsFollowTheTable) {
  EXPECT_EQ(wire_name(VoroState::Confirm), "confirm_act");
  EXPECT_EQ(label(VoroState::Confirm), "Confirm");
  EXPECT_EQ(wire_name(VoroState::Idle), "idle");
  EXPECT_EQ(label(VoroState::Error), "Error");
  EXPECT_EQ(voro_state_from_wire("thinking"), VoroState::Thinking);
  EXPECT_EQ(voro_state_from_wire("Confirm"), std::nullopt);
}

}  // namespace
}  // namespace voro
