// The demo service's answers read by the readers the program uses, and the demo customer as crm_seed_demo finds it.

#include "support/demo_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/jwt.h"
#include "client/session_tokens.h"
#include "client/voro_client.h"
#include "crm/active_contact.h"
#include "crm/crm_bindings.h"
#include "crm/demo_crm.h"
#include "protocol/auth.h"
#include "protocol/json/record.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"

namespace voro::testing {
namespace {

using Json = nlohmann::json;

class DemoServiceTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    install_demo_service(service);
  }
  // Signs in by e-mail the way the program does and keeps the session in memory.
  protocol::AuthTokenResponse sign_in() {
    auto client = client::VoroClient::new_ephemeral(runtime);
    protocol::EmailSignInRequest request{"me@demo.example", "x", "device-1"};
    auto answer = runtime.block_on([&] {
      return client.post_json<protocol::AuthTokenResponse>("/auth/email/signin", request, client::Auth::None);
    });
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().text());
    client::remember_session_token(answer->access_token);
    client::remember_refresh_token(answer->refresh_token);
    return *answer;
  }
  client::VoroClient signed_in_client() {
    const auto session = sign_in();
    return client::VoroClient::with_session(runtime, {service.base_url()},
                                            client::SessionStore(session.access_token, session.refresh_token));
  }

  net::Runtime runtime;
};

TEST_F(DemoServiceTest, SignInIsTheTeamOwnerWithTheDemoFeaturesAndRenews) {
  const auto session = sign_in();
  EXPECT_EQ(session.features, (std::vector<std::string>{"act_automation", "scheduling_act", "handoff_workflows"}));
  EXPECT_EQ(client::jwt_claim(session.access_token, "role"), "owner");

  auto client = client::VoroClient::new_ephemeral(runtime);
  protocol::RefreshTokenRequest known{session.refresh_token, "device-1"};
  const auto renewed = runtime.block_on([&] {
    return client.post_json<protocol::AuthTokenResponse>("/auth/token/refresh", known, client::Auth::None);
  });
  ASSERT_TRUE(renewed) << renewed.error().text();
  EXPECT_NE(renewed->refresh_token, session.refresh_token);
  protocol::RefreshTokenRequest unknown{"someone-elses", "device-1"};
  const auto refused = runtime.block_on([&] {
    return client.post_json<protocol::AuthTokenResponse>("/auth/token/refresh", unknown, client::Auth::None);
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "api 401 Unauthorized: refresh token not recognised");
}

TEST_F(DemoServiceTest, TeamAndMembersReadAsTheirRecords) {
  auto client = signed_in_client();
  const auto teams = runtime.block_on([&] { return client.list_teams(); });
  ASSERT_TRUE(teams) << teams.error().text();
  ASSERT_EQ(teams->teams.size(), 1u);
  EXPECT_EQ(teams->teams[0].name, kDemoTeamName);
  const auto members = runtime.block_on([&] { return client.list_team_members(); });
  ASSERT_TRUE(members) << members.error().text();
  ASSERT_EQ(members->members.size(), 2u);
  EXPECT_TRUE(members->members[0].is_self);
  EXPECT_EQ(members->members[0].role, "owner");
  EXPECT_EQ(members->members[1].role, "rep");
}

TEST_F(DemoServiceTest, SeedDemoFindsJaneDoeWithOneListAndOneFetch) {
  (void)sign_in();
  CommandProbe probe;
  crm::register_crm_commands(probe.commands, runtime);
  probe.app.states.emplace<crm::ActiveContactSlot>();
  const auto before = service.requests().size();
  EXPECT_EQ(probe.call("crm_seed_demo"),
            R"({"id":"jane-doe","first_name":"Jane","last_name":"Doe","call_mode":"ae","company_name":"Acme Corp"})");
  std::vector<std::string> seen;
  for (std::size_t i = before; i < service.requests().size(); ++i) {
    seen.push_back(service.requests()[i].method + " " + service.requests()[i].target);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"GET /v1/crm/contacts", "GET /v1/crm/contacts/jane-doe"}));

  // Created records are listed afterwards; an unknown contact is the service's 404 record.
  EXPECT_THAT(probe.call("crm_create_company", Json{{"name", "Globex"}}), ::testing::HasSubstr(R"("name":"Globex")"));
  EXPECT_THAT(probe.call("crm_fetch_companies"), ::testing::HasSubstr("Globex"));
  EXPECT_EQ(probe.call("crm_prep_for_call", Json{{"contactId", "nobody"}}),
            R"(error: "{\"code\":\"not_found\",\"error\":\"contact not found\"}")");
  const auto rapport = probe.call("crm_api", Json{{"method", "GET"}, {"path", "/v1/crm/rapport?contact_id=jane-doe"}});
  EXPECT_EQ(Json::parse(rapport).size(), 3u);
}

}  // namespace
}  // namespace voro::testing
