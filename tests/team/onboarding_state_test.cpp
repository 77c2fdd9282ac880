#include "team/onboarding_state.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "protocol/json/record.h"

namespace voro::team {
namespace {

namespace json = protocol::json;

OnboardingState read(std::string_view text) {
  auto state = json::parse<OnboardingState>(text);
  EXPECT_TRUE(state) << text;
  return state ? *state : OnboardingState{};
}

TEST(OnboardingState, MigratesEveryPastStepNumbering) {
  struct Case {
    int schema;  // -1: no schema_version key
    bool completed;
    int step;
    int want_step;
    int want_schema;
  };
  const Case cases[] = {
      {-1, false, 3, 5, 7},  {-1, false, 1, 1, 7},  {-1, false, 7, 2, 7},  {-1, false, 10, 3, 7},
      {-1, false, 11, 1, 7}, {-1, false, 0, 1, 7},  {2, false, 8, 3, 7},   {3, false, 6, 5, 7},
      {3, false, 8, 3, 7},   {3, false, 9, 1, 7},   {3, false, 0, 1, 7},   {4, false, 4, 5, 7},
      {4, false, 3, 3, 7},   {4, false, 9, 9, 7},   {5, false, 3, 4, 7},   {5, false, 4, 3, 7},
      {5, false, 0, 0, 7},   {6, false, 8, 8, 7},   {6, true, 2, 5, 7},    {0, true, 1, 5, 7},
      {7, false, 0, 1, 7},   {7, false, 8, 5, 7},   {7, true, 2, 2, 7},    {9, false, 8, 5, 9},
  };
  for (const auto& c : cases) {
    const std::string schema = c.schema < 0 ? "" : fmt::format("\"schema_version\": {}, ", c.schema);
    OnboardingState state =
        read(fmt::format("{{{}\"step\": {}, \"completed\": {}}}", schema, c.step, c.completed ? "true" : "false"));
    migrate(state);
    EXPECT_EQ(state.step, c.want_step) << "schema " << c.schema << " step " << c.step;
    EXPECT_EQ(state.schema_version, c.want_schema) << "schema " << c.schema << " step " << c.step;
  }
}

TEST(OnboardingState, RefusesFilesThatBreakTheReadRules) {
  const std::string_view unreadable[] = {
      R"({"step": 3})",
      R"({"completed": false})",
      R"({"step": 256, "completed": false})",
      R"({"schema_version": -1, "step": 1, "completed": false})",
      R"({"step": 1, "step": 2, "completed": false})",
      R"({"step": 1, "completed": false, "completed_users": null})",
      R"({"step": 1, "completed": false, "pending_notch_handoffs": {"k": {"id": "h"}}})",
  };
  for (const auto text : unreadable) EXPECT_FALSE(json::parse<OnboardingState>(text)) << text;

  const OnboardingState state = read(
      R"({"step": 2, "completed": false, "future_key": [1], "active_user_id": null,
          "pending_notch_handoffs": {"t:u": {"id": "h1", "createdAtMs": 12}}})");
  EXPECT_EQ(state.schema_version, 0);
  EXPECT_EQ(state.pending_notch_handoffs.at("t:u"), (OnboardingHandoff{"h1", 12, std::nullopt, false}));
}

TEST(OnboardingState, WritesEveryKeyInOrderWithNullsAndWithoutAbsentEventId) {
  OnboardingState state = initial_onboarding_state();
  state.pending_notch_handoffs["t:u"] = OnboardingHandoff{"h1", 5, std::nullopt, true};
  state.seen_notch_handoffs["t:u"] = "h0";
  EXPECT_EQ(json::to_text(state),
            R"({"schema_version":7,"step":1,"completed":false,"completed_users":[],"completed_team_users":[],)"
            R"("active_team_user_key":null,"active_user_id":null,"playbook_skipped_team_users":[],)"
            R"("pending_notch_handoffs":{"t:u":{"id":"h1","createdAtMs":5,"requiresExplicitDismiss":true}},)"
            R"("seen_notch_handoffs":{"t:u":"h0"}})");
}

TEST(OnboardingState, CompletionCountsForTheMembershipOrForThePersonEverywhere) {
  OnboardingState state;
  const std::string key = team_user_key("team-a", "user-1");
  EXPECT_EQ(key, "team-a:user-1");
  EXPECT_FALSE(is_complete_for_user(state, key, std::string("user-1")));

  mark_complete_for_user(state, key, "user-1");
  EXPECT_TRUE(state.completed);
  EXPECT_EQ(state.step, 5);
  EXPECT_TRUE(is_complete_for_user(state, key, std::nullopt));
  EXPECT_TRUE(is_complete_for_user(state, team_user_key("team-b", "user-1"), std::string("user-1")));
  EXPECT_FALSE(is_complete_for_user(state, team_user_key("team-a", "user-2"), std::string("user-2")));
  EXPECT_FALSE(is_complete_for_user(state, std::nullopt, std::nullopt));

  mark_complete_for_user(state, std::nullopt, "user-1");
  EXPECT_EQ(state.completed_users, std::vector<std::string>{"user-1"});
  EXPECT_EQ(state.completed_team_users, std::vector<std::string>{key});
}

TEST(OnboardingState, StatusCapsTheStoredStepUntilFinished) {
  OnboardingState state;
  state.step = 9;
  EXPECT_EQ(status_of(state, {std::string("u"), std::string("t:u")}), (OnboardingStatus{5, false}));
  state.step = 3;
  EXPECT_EQ(status_of(state, {}), (OnboardingStatus{3, false}));
  insert_key(state.completed_users, "u");
  EXPECT_EQ(status_of(state, {std::string("u"), std::nullopt}), (OnboardingStatus{5, true}));
  EXPECT_EQ(json::to_text(OnboardingStatus{5, true}), R"({"step":5,"completed":true})");
}

TEST(OnboardingState, WithoutAnAccountProgressReturnsToTheSignInStep) {
  struct Case {
    std::uint8_t step;
    bool completed;
    bool has_completed_user;
    std::uint8_t want;
  };
  const Case cases[] = {
      {4, false, false, 1}, {1, true, true, 1}, {0, false, false, 0},
      {0, true, false, 1},  {0, false, true, 1}, {2, false, false, 1},
  };
  for (const auto& c : cases) {
    OnboardingState state;
    state.step = c.step;
    state.completed = c.completed;
    if (c.has_completed_user) insert_key(state.completed_users, "u");
    EXPECT_EQ(return_to_sign_in(state), c.want != c.step) << int(c.step);
    EXPECT_EQ(state.step, c.want) << int(c.step);
    EXPECT_EQ(state.completed, c.completed);
  }
}

}  // namespace
}  // namespace voro::team
