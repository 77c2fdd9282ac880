#include "protocol/team_invite.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "protocol/json/record.h"
#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol {
namespace {

using testing::expect_minimal_outputs;
using testing::minimal_output;
using testing::OutcomeRow;
using testing::read_outcome;

constexpr std::string_view kInviteRequired =
    R"("id":"i1","team_id":"t1","email":"ann@acme.test","role":"rep","expires_at":"2025-03-17T00:00:00Z")";

std::string invite(std::string_view extra) { return "{" + std::string(kInviteRequired) + std::string(extra) + "}"; }

TEST(TeamInviteRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<CreateTeamInviteRequest>(R"({"email":"","role":"rep"})"),
      minimal_output<PreviousTeamSummary>(R"({"id":"","name":"","has_data":false})"),
      minimal_output<TeamInviteResponse>(R"({"id":"","team_id":"","email":"","role":"rep","expires_at":""})"),
      minimal_output<TeamInvitesResponse>(R"({"invites":[]})"),
      minimal_output<RevokeTeamInviteResponse>(R"({"revoked":false,"invite_id":""})"),
      minimal_output<PendingTeamInvite>(
          R"({"id":"","team_id":"","team_name":"","invited_by_name":"","role":"rep","expires_at":""})"),
      minimal_output<PendingTeamInvitesResponse>(R"({"invites":[]})"),
      minimal_output<AcceptTeamInviteRequest>(R"({"token":""})"),
  });
}

TEST(TeamInviteRecords, InviteResponse) {
  const std::string every_field =
      R"({"id":"i1","team_id":"t1","email":"ann@acme.test","role":"admin","sales_role":"ae",)"
      R"("expires_at":"2025-03-17T00:00:00Z","accepted_at":"2025-03-11","accepted_by_user_id":"u9",)"
      R"("invite_url":"voro://invite?token=x","invite_web_url":"https://voro.test/i/x","delivery_status":"bounced",)"
      R"("delivery_message":"Mailbox full","previous_team":{"id":"t0","name":"Solo","has_data":true}})";
  const OutcomeRow rows[] = {
      {invite(""), invite("")},
      {every_field, every_field},
      {invite(R"(,"previous_team":null,"sales_role":null,"invite_url":null,"unknown":[1,2])"), invite("")},
      {invite(R"(,"previous_team":{"id":"t0","name":"Solo"})"), "missing field `has_data`"},
      {R"({"id":"i1","team_id":"t1","email":"e","role":"rep"})", "missing field `expires_at`"},
      {R"({"id":"i1","team_id":"t1","email":"e","role":"owner","expires_at":"x"})",
       "unknown variant `owner`, expected `admin` or `rep`"},
      {invite(R"(,"sales_role":"vp")"), "unknown variant `vp`, expected one of `sdr`, `ae`, `cs`, `manager`"},
      {R"(["i1","t1","e","rep",null,"x"])", R"({"id":"i1","team_id":"t1","email":"e","role":"rep","expires_at":"x"})"},
      // The position named is that of `expires_at`, past the optional sales role.
      {R"(["i1","t1","e","rep"])", "invalid length 5, expected struct TeamInviteResponse with 13 elements"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(read_outcome<TeamInviteResponse>(row.input), row.expected) << row.input;

  // The acceptance outcome carries the invitation as a generic value: keys in byte order.
  const auto read = json::parse<TeamInviteResponse>(invite(R"(,"delivery_status":"sent")"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(json::to_text(json::to_value(*read)),
            R"({"delivery_status":"sent","email":"ann@acme.test","expires_at":"2025-03-17T00:00:00Z","id":"i1",)"
            R"("role":"rep","team_id":"t1"})");
}

TEST(TeamInviteRecords, InviteListsFailWhole) {
  const OutcomeRow rows[] = {
      {R"({"invites":[]})", R"({"invites":[]})"},
      {R"({"invites":[)" + invite("") + R"(,{"id":"i2","team_id":"t1","email":"e","role":"Admin","expires_at":"x"}]})",
       "unknown variant `Admin`, expected `admin` or `rep`"},
      {R"({"invites":null})", "invalid type: null, expected a sequence"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(read_outcome<TeamInvitesResponse>(row.input), row.expected) << row.input;

  const OutcomeRow pending[] = {
      {R"({"invites":[{"id":"i1","team_id":"t1","team_name":"Acme","invited_by_name":"Sam","role":"admin",)"
       R"("sales_role":"sdr","expires_at":"x"}]})",
       R"({"invites":[{"id":"i1","team_id":"t1","team_name":"Acme","invited_by_name":"Sam","role":"admin",)"
       R"("sales_role":"sdr","expires_at":"x"}]})"},
      {R"({"invites":[{"id":"i1","team_id":"t1","team_name":"Acme","role":"admin","expires_at":"x"}]})",
       "missing field `invited_by_name`"},
  };
  for (const OutcomeRow& row : pending) {
    EXPECT_EQ(read_outcome<PendingTeamInvitesResponse>(row.input), row.expected) << row.input;
  }
  EXPECT_EQ(read_outcome<RevokeTeamInviteResponse>(R"({"invite_id":"i1","revoked":true})"),
            R"({"revoked":true,"invite_id":"i1"})");
}

TEST(TeamInviteRecords, RequestsWriteTheirKeysInOrder) {
  EXPECT_EQ(json::to_text(CreateTeamInviteRequest{"ann@acme.test", TeamInviteRole::kAdmin, std::nullopt}),
            R"({"email":"ann@acme.test","role":"admin"})");
  EXPECT_EQ(json::to_text(CreateTeamInviteRequest{"ann@acme.test", TeamInviteRole::kRep, handoff::SalesRole::kAe}),
            R"({"email":"ann@acme.test","role":"rep","sales_role":"ae"})");
  EXPECT_EQ(json::to_text(AcceptTeamInviteRequest{"tok-123"}), R"({"token":"tok-123"})");
  EXPECT_EQ(json::debug_text(AcceptTeamInviteRequest{"tok-123"}).find("tok-123"), std::string::npos);
}

TEST(TeamInviteRecords, RoleTextsAreExact) {
  const std::pair<std::string_view, bool> texts[] = {
      {"admin", true}, {"rep", true}, {"Admin", false}, {"REP", false}, {" rep", false}, {"rep ", false}, {"", false},
  };
  for (const auto& [text, reads] : texts) {
    EXPECT_EQ(json::from_value<TeamInviteRole>(nlohmann::json(text)).ok(), reads) << text;
  }
}

}  // namespace
}  // namespace voro::protocol
