#include "protocol/team.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "protocol/json/record.h"
#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol {
namespace {

using testing::expect_minimal_outputs;
using testing::minimal_output;
using testing::OutcomeRow;
using testing::read_outcome;

constexpr std::string_view kTeam = R"({"id":"t1","name":"Acme Sales","agent_id":"a1","role":"owner","is_active":true})";

TEST(TeamRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<TeamSummary>(R"({"id":"","name":"","agent_id":"","role":"","is_active":false})"),
      minimal_output<TeamListResponse>(R"({"teams":[]})"),
      minimal_output<SwitchTeamRequest>(R"({"team_id":""})"),
      minimal_output<SwitchTeamResponse>(
          R"({"team":{"id":"","name":"","agent_id":"","role":"","is_active":false}})"),
      minimal_output<RenameTeamRequest>(R"({"name":""})"),
      minimal_output<RenameTeamResponse>(
          R"({"team":{"id":"","name":"","agent_id":"","role":"","is_active":false}})"),
      minimal_output<LeaveTeamResponse>(R"({"left":false})"),
      minimal_output<TeamMember>(R"({"user_id":"","name":"","email":"","role":"","is_self":false})"),
      minimal_output<TeamMembersResponse>(R"({"team_name":"Voro","members":[]})"),
      minimal_output<RemoveTeamMemberResponse>(R"({"removed":false,"user_id":""})"),
      minimal_output<UpdateMemberRoleRequest>(R"({"role":"rep"})"),
      minimal_output<ResetTeamDataRequest>(R"({"confirm":""})"),
      minimal_output<ResetTeamDataResponse>(R"({"reset":false,"gmail_resync":"failed","calendar_resync":"failed"})"),
  });
}

TEST(TeamRecords, MembersReadRolesAndDefaults) {
  const OutcomeRow members[] = {
      {R"({"user_id":"u","name":"Sam","email":"s@v.test","role":"owner"})",
       R"({"user_id":"u","name":"Sam","email":"s@v.test","role":"owner","is_self":false})"},
      {R"({"user_id":"u","name":"Sam","email":"s@v.test","role":"Coach ","sales_role":null,"is_self":true,"x":1})",
       R"({"user_id":"u","name":"Sam","email":"s@v.test","role":"Coach ","is_self":true})"},
      {R"({"user_id":"u","name":"Sam","email":"s@v.test","role":"rep","sales_role":"manager"})",
       R"({"user_id":"u","name":"Sam","email":"s@v.test","role":"rep","sales_role":"manager","is_self":false})"},
      {R"({"user_id":"u","name":"Sam","email":"s@v.test","role":"rep","sales_role":"vp"})",
       "unknown variant `vp`, expected one of `sdr`, `ae`, `cs`, `manager`"},
      {R"({"user_id":"u","name":"Sam","email":"s@v.test","role":"rep","sales_role":"AE"})",
       "unknown variant `AE`, expected one of `sdr`, `ae`, `cs`, `manager`"},
      {R"({"user_id":"u","name":"Sam","email":"s@v.test","role":"rep","is_self":null})",
       "invalid type: null, expected a boolean"},
      {R"(["u","Sam","s@v.test","rep"])",
       R"({"user_id":"u","name":"Sam","email":"s@v.test","role":"rep","is_self":false})"},
      {R"(["u","Sam","s@v.test"])", "invalid length 3, expected struct TeamMember with 6 elements"},
  };
  for (const OutcomeRow& row : members) EXPECT_EQ(read_outcome<TeamMember>(row.input), row.expected) << row.input;

  const OutcomeRow lists[] = {
      {R"({"members":[]})", R"({"team_name":"Voro","members":[]})"},
      {R"({"team_name":"","members":[]})", R"({"team_name":"","members":[]})"},
      {R"({"team_name":null,"members":[]})", "invalid type: null, expected a string"},
      {R"({"team_name":"Acme"})", "missing field `members`"},
      {R"({"members":[{"user_id":"u","name":"Sam","email":"e","role":"rep"},{"user_id":"v"}]})",
       "missing field `name`"},
  };
  for (const OutcomeRow& row : lists) EXPECT_EQ(read_outcome<TeamMembersResponse>(row.input), row.expected) << row.input;
}

TEST(TeamRecords, TeamResponses) {
  const std::string team(kTeam);
  EXPECT_EQ(read_outcome<TeamListResponse>(R"({"teams":[)" + team + "," + team + "]}"),
            R"({"teams":[)" + team + "," + team + "]}");
  EXPECT_EQ(read_outcome<TeamListResponse>(R"({"teams":[)" + team + R"(,{"id":"t2","name":"B","agent_id":"a2",)"
                                           R"("role":"rep"}]})"),
            "missing field `is_active`");
  EXPECT_EQ(read_outcome<TeamListResponse>(R"({"teams":[{"id":"t2","name":"B","role":"rep","is_active":false}]})"),
            "missing field `agent_id`");
  EXPECT_EQ(read_outcome<SwitchTeamResponse>(R"({"team":)" + team + "}"), R"({"team":)" + team + "}");
  EXPECT_EQ(read_outcome<SwitchTeamResponse>("{}"), "missing field `team`");
  EXPECT_EQ(read_outcome<RenameTeamResponse>(R"({"team":null})"),
            "invalid type: null, expected struct TeamSummary");
  EXPECT_EQ(read_outcome<LeaveTeamResponse>(R"({"left":true,"active_team":null})"), R"({"left":true})");
  EXPECT_EQ(read_outcome<LeaveTeamResponse>(R"({"active_team":)" + team + R"(,"left":true})"),
            R"({"left":true,"active_team":)" + team + "}");
  EXPECT_EQ(read_outcome<RemoveTeamMemberResponse>(R"({"removed":true,"user_id":"u7"})"),
            R"({"removed":true,"user_id":"u7"})");
}

TEST(TeamRecords, ActiveTeamNameIsTheFirstActiveTeam) {
  const auto name_of = [](std::string_view body) {
    const auto list = json::parse<TeamListResponse>(body);
    EXPECT_TRUE(list.ok()) << body;
    return list ? active_team_name(*list) : std::nullopt;
  };
  EXPECT_EQ(name_of(R"({"teams":[["t1","A","a","rep",false],["t2","B","a","rep",true],["t3","C","a","rep",true]]})"),
            "B");
  EXPECT_EQ(name_of(R"({"teams":[["t1","A","a","rep",false]]})"), std::nullopt);
  EXPECT_EQ(name_of(R"({"teams":[]})"), std::nullopt);
}

TEST(TeamRecords, ResetResponseFillsMissingStatusesWithFailed) {
  const OutcomeRow rows[] = {
      {R"({"reset":true})", R"({"reset":true,"gmail_resync":"failed","calendar_resync":"failed"})"},
      {R"({"calendar_resync":"not_connected","gmail_resync":"queued","reset":true})",
       R"({"reset":true,"gmail_resync":"queued","calendar_resync":"not_connected"})"},
      {R"({"reset":true,"gmail_resync":null})", "expected value"},
      {R"({"reset":true,"gmail_resync":"pending"})",
       "unknown variant `pending`, expected one of `queued`, `not_connected`, `failed`"},
      {R"({"gmail_resync":"queued"})", "missing field `reset`"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(read_outcome<ResetTeamDataResponse>(row.input), row.expected) << row.input;
}

TEST(TeamRecords, RequestsAndSortedCommandResults) {
  EXPECT_EQ(json::to_text(UpdateMemberRoleRequest{TeamInviteRole::kRep}), R"({"role":"rep"})");
  EXPECT_EQ(json::to_text(UpdateMemberRoleRequest{TeamInviteRole::kAdmin}), R"({"role":"admin"})");
  EXPECT_EQ(json::to_text(ResetTeamDataRequest{"  RESET "}), R"({"confirm":"  RESET "})");
  EXPECT_EQ(json::to_text(SwitchTeamRequest{"t2"}), R"({"team_id":"t2"})");

  // Team command results reach the web interface as generic values: keys in byte order, none still left out.
  TeamMember member{"u", "Sam", "s@v.test", "rep", handoff::SalesRole::kAe, true};
  EXPECT_EQ(json::to_text(json::to_value(member)),
            R"({"email":"s@v.test","is_self":true,"name":"Sam","role":"rep","sales_role":"ae","user_id":"u"})");
  member.sales_role.reset();
  EXPECT_EQ(json::to_text(json::to_value(member)),
            R"({"email":"s@v.test","is_self":true,"name":"Sam","role":"rep","user_id":"u"})");
}

}  // namespace
}  // namespace voro::protocol
