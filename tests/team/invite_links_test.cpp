#include "team/invite_links.h"

#include <gtest/gtest.h>

#include "net/runtime.h"
#include "protocol/json/record.h"
#include "protocol/team_invite.h"
#include "session/session_fixture.h"
#include "support/contract_case.h"

namespace voro::team {
namespace {

using namespace std::chrono_literals;

TEST(InviteLinkTest, TheTokenIsTheFirstNonEmptyTokenPairOfTheQuery) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> rows{
      {"voro://invite/accept?token=abc", "abc"},
      {"voro://invite/accept?x=1&token=abc&token=def", "abc"},
      {"voro://invite/accept?token=&token=def", "def"},
      {"voro://invite/accept?token=a%2Fb#frag=1", "a%2Fb#frag=1"},
      {"voro://invite/acceptance?token=abc", "abc"},
      {"voro://invite/accept?a=1?token=abc", std::nullopt},
      {"VORO://invite/accept?token=abc", std::nullopt},
      {"voro://invite/accept", std::nullopt},
      {"voro://invite/accept?token", std::nullopt},
      {"voro://invite/accept?&&", std::nullopt},
      {"voro://invite/accept?token=" + std::string(10'000, 'k'), std::string(10'000, 'k')},
      {"voro://invite/accept?token=a\x01z", "a\x01z"},
      {"https://voro.so/invite/accept?token=abc", std::nullopt},
  };
  for (const auto& [url, token] : rows) EXPECT_EQ(invite_token_from_url(url), token) << url.substr(0, 60);
}

class InviteAcceptTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    (void)take_pending_invite();
  }
  void TearDown() override {
    (void)take_pending_invite();
    SessionServiceTest::TearDown();
  }
  void sign_in() {
    const std::string token = account_token(system_clock(), 3600s);
    client::remember_session_token(token);
    store(client::kSessionJwtAccount, token);
  }
  std::string run(net::Task<InviteAcceptOutcome> task) {
    return protocol::json::to_text(runtime.block_on([&]() mutable { return std::move(task); }));
  }
  std::string state_of(net::Task<InviteAcceptOutcome> task) {
    return runtime.block_on([&]() mutable { return std::move(task); }).state;
  }

  net::Runtime runtime;
};

TEST_F(InviteAcceptTest, RefusalsBecomeOutcomesAndHoldTheTokenOnlyWhenSigningInCouldHelp) {
  sign_in();
  struct Row {
    std::optional<std::string> code;
    std::string state;
    bool holds;
  };
  const std::vector<Row> rows{{"forbidden", "wrong_account", true},   {"Forbidden", "failed", false},
                              {"invite_expired", "expired", false},  {"invite_accepted", "already_accepted", false},
                              {"invite_not_found", "not_found", false}, {"invalid_invite_token", "not_found", false},
                              {std::nullopt, "failed", false}};
  for (const auto& row : rows) {
    (void)take_pending_invite();
    nlohmann::json body = {{"error", "refused here"}};
    if (row.code) body["code"] = *row.code;
    service.script_json("POST", "/v1/team/invites/accept", 403, body);
    const InviteAcceptOutcome answer = runtime.block_on([&] { return accept_invite(runtime, " tok "); });
    EXPECT_EQ(answer.state, row.state) << row.code.value_or("none");
    EXPECT_EQ(peek_pending_invite(), row.holds ? std::optional<std::string>("tok") : std::nullopt);
    if (row.state == "failed") {
      EXPECT_EQ(answer.detail, "refused here");
    }
  }
  service.script("POST", "/v1/team/invites/accept", net::ServerResponse::json(200, {{"id", 1}}));
  EXPECT_EQ(run(accept_invite(runtime, "tok")),
            R"({"ok":false,"state":"failed","title":"Could not reach Voro","detail":"Check your connection and )"
            R"x(try the invite link again. (error decoding response body)"})x");
  EXPECT_EQ(run(accept_invite(runtime, " \t")),
            R"({"ok":false,"state":"not_found","title":"Paste your invite link or token","detail":"Copy the )"
            R"(whole link from your invite email."})");
}

TEST_F(InviteAcceptTest, AnOpenedLinkIsHeldAndJoinsOnlyWhenTheUserConfirms) {
  EXPECT_EQ(state_of(confirm_invite_link(runtime, "first")), "sign_in_required");
  EXPECT_EQ(state_of(confirm_invite_link(runtime, "second")), "sign_in_required");
  EXPECT_EQ(peek_pending_invite(), "second");

  sign_in();
  EXPECT_EQ(run(confirm_invite_link(runtime, "third")),
            R"({"ok":false,"state":"confirm_join","title":"Join a team?","detail":"An invite link was opened. )"
            R"(Join only if you expected an invite from a teammate."})");
  EXPECT_TRUE(service.requests().empty());
  EXPECT_EQ(peek_pending_invite(), "third");

  service.script_json("POST", "/v1/team/invites/accept", 200,
                      {{"id", "i"}, {"team_id", "t"}, {"email", "e"}, {"role", "rep"}, {"expires_at", "x"}});
  EXPECT_EQ(run(retry_pending_invite(runtime)),
            R"({"ok":true,"state":"accepted","title":"You're in","detail":"Your teammate's customer memory is )"
            R"(now yours too.","invite":{"id":"i","team_id":"t","email":"e","role":"rep","expires_at":"x"}})");
  EXPECT_EQ(service.requests_to("POST", "/v1/team/invites/accept").at(0).body, R"({"token":"third"})");
  EXPECT_EQ(peek_pending_invite(), std::nullopt);
  EXPECT_EQ(state_of(retry_pending_invite(runtime)), "not_found");
}

TEST_F(InviteAcceptTest, AListedInvitationLeavesTheHeldTokenAlone) {
  sign_in();
  store_pending_invite("held");
  ipc::App app;
  service.script_json("POST", "/v1/team/invites/a%2Fb/accept", 403, {{"error", "no"}, {"code", "forbidden"}});
  const auto refused = runtime.block_on([&] { return accept_pending_invite(runtime, app, "a/b"); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused.value().state, "wrong_account");
  EXPECT_EQ(peek_pending_invite(), "held");
  (void)take_pending_invite();
  service.script_json("POST", "/v1/team/invites/x/accept", 401, {{"error", "no"}});
  ASSERT_TRUE(runtime.block_on([&] { return accept_pending_invite(runtime, app, "x"); }));
  EXPECT_EQ(peek_pending_invite(), std::nullopt);
}

// The invitation fixtures the web interface's dialog is tested with are what these paths answer.
TEST_F(InviteAcceptTest, TheSharedFixturesAreWhatTheInvitePathsAnswer) {
  using voro::testing::contract_case;
  ipc::App app;
  const auto outcome_text = [](const InviteAcceptOutcome& outcome) {
    return nlohmann::json::parse(protocol::json::to_text(outcome));
  };
  const auto by_id = [&] {
    return runtime.block_on([&] { return accept_pending_invite(runtime, app, "inv-1"); });
  };

  const auto failed = by_id();
  ASSERT_FALSE(failed);
  EXPECT_EQ(nlohmann::json(failed.error()), contract_case("commands/team_accept_pending_invite.json", "failed").at("error"));

  sign_in();
  EXPECT_EQ(outcome_text(runtime.block_on([&] { return confirm_invite_link(runtime, "tok"); })),
            contract_case("events/team-invite-accept.json", "confirm_join").at("payload"));
  service.script_json("POST", "/v1/team/invites/accept", 403, {{"error", "no"}, {"code", "forbidden"}});
  EXPECT_EQ(outcome_text(runtime.block_on([&] { return retry_pending_invite(runtime); })),
            contract_case("events/team-invite-accept.json", "wrong_account").at("payload"));
  (void)take_pending_invite();
  EXPECT_EQ(outcome_text(runtime.block_on([&] { return retry_pending_invite(runtime); })),
            contract_case("commands/team_retry_pending_invite.json", "nothing_kept").at("result"));

  const auto accepted = contract_case("commands/team_accept_pending_invite.json", "accepted").at("result");
  service.script_json("POST", "/v1/team/invites/inv-1/accept", 200, accepted.at("invite"));
  const auto joined = by_id();
  ASSERT_TRUE(joined);
  EXPECT_EQ(outcome_text(joined.value()), accepted);
  service.script_json("POST", "/v1/team/invites/inv-1/accept", 410, {{"error", "gone"}, {"code", "invite_expired"}});
  const auto expired = by_id();
  ASSERT_TRUE(expired);
  EXPECT_EQ(outcome_text(expired.value()),
            contract_case("commands/team_accept_pending_invite.json", "expired").at("result"));

  // The listed invitations pass the service's reader as they stand.
  const auto listed = contract_case("commands/team_pending_invites.json", "two").at("result");
  EXPECT_TRUE(protocol::json::parse<protocol::PendingTeamInvitesResponse>(listed.dump()));
}

}  // namespace
}  // namespace voro::team
