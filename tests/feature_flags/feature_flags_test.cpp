#include "feature_flags/feature_flags.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fake/fake_app_windows.h"
#include "support/command_probe.h"

namespace voro::services {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

std::vector<std::string> defaults_plus(std::vector<std::string> extra) {
  extra.insert(extra.end(), std::begin(kBetaDefaultFeatures), std::end(kBetaDefaultFeatures));
  return extra;
}

class FeatureFlags : public ::testing::Test {
 protected:
  void SetUp() override { set_enabled({}); }
  void TearDown() override { set_enabled({}); }
};

TEST_F(FeatureFlags, FreshSetHoldsTheFiveDefaults) {
  EXPECT_TRUE(is_enabled("ask"));
  EXPECT_FALSE(is_enabled("drive"));
  EXPECT_THAT(enabled_list(), UnorderedElementsAre("ask", "flow", "act_tier2", "act_tier3", "cloud_stt"));
}

TEST_F(FeatureFlags, SetEnabledFollowsTheListMergedWithTheDefaults) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{}, defaults_plus({})},
      {{"drive"}, defaults_plus({"drive"})},
      {{"ask", "ask"}, defaults_plus({})},
      {{" drive"}, defaults_plus({" drive"})},
      {{""}, defaults_plus({""})},
      {{"scheduling_act", "signals_v1"}, defaults_plus({"scheduling_act", "signals_v1"})},
  };
  for (const Case& c : cases) {
    set_enabled(c.names);
    EXPECT_THAT(enabled_list(), UnorderedElementsAreArray(c.expected)) << ::testing::PrintToString(c.names);
  }
}

TEST_F(FeatureFlags, NamesMatchExactly) {
  set_enabled({"drive"});
  EXPECT_TRUE(is_enabled("drive"));
  EXPECT_FALSE(is_enabled("Drive"));
  EXPECT_FALSE(is_enabled(" drive"));
  set_enabled({" drive"});
  EXPECT_FALSE(is_enabled("drive"));
}

TEST_F(FeatureFlags, EachTokenResponseReplacesTheTeamFlags) {
  protocol::AuthTokenResponse signed_in;
  signed_in.features = {"scheduling_act", "signals_v1"};
  sync_from_auth(signed_in);
  EXPECT_EQ(enabled_list().size(), 7u);
  EXPECT_TRUE(is_enabled("signals_v1"));

  sync_from_auth(protocol::AuthTokenResponse{});  // a rotation that sends no features
  EXPECT_FALSE(is_enabled("scheduling_act"));
  EXPECT_FALSE(is_enabled("signals_v1"));
  EXPECT_EQ(enabled_list().size(), 5u);
  EXPECT_EQ(signed_in.features.size(), 2u);
}

TEST_F(FeatureFlags, GateTextNamesTheFlag) {
  EXPECT_EQ(feature_gate(kDriveFlag).error(), "feature `drive` is not enabled for this team");
  set_enabled({"drive"});
  EXPECT_TRUE(feature_gate(kDriveFlag));
}

TEST_F(FeatureFlags, SurfaceCutsHideThenCloseOnlyWindowsWhoseFlagIsOff) {
  platform::fake::FakeAppWindows windows({"buddy", "chat", "notch"});
  set_enabled({"chat_window"});
  apply_surface_cuts(windows);
  EXPECT_THAT(windows.requests(), ElementsAre("hide buddy", "close buddy"));

  platform::fake::FakeAppWindows failing({"buddy", "chat"});
  failing.fail_with("window gone");
  set_enabled({});
  apply_surface_cuts(failing);
  EXPECT_THAT(failing.requests(), ElementsAre("hide buddy", "close buddy", "hide chat", "close chat"));
}

TEST_F(FeatureFlags, SurfaceCutsLeaveEverythingWhenFlagsAreOnOrWindowsAbsent) {
  platform::fake::FakeAppWindows shipped({"notch", "onboarding", "meeting"});
  apply_surface_cuts(shipped);
  EXPECT_THAT(shipped.requests(), IsEmpty());

  platform::fake::FakeAppWindows optional({"buddy", "chat"});
  set_enabled({"buddy_window", "chat_window"});
  apply_surface_cuts(optional);
  EXPECT_THAT(optional.requests(), IsEmpty());
}

TEST_F(FeatureFlags, CommandAnswersTheEnabledList) {
  testing::CommandProbe probe;
  register_feature_flag_commands(probe.commands);
  set_enabled({"drive"});
  const auto answer = nlohmann::json::parse(probe.call("get_enabled_features"));
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_THAT(answer.at("features").get<std::vector<std::string>>(),
              UnorderedElementsAreArray(defaults_plus({"drive"})));
}

}  // namespace
}  // namespace voro::services
