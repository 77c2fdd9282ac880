// The meeting window's CRM and speaker commands against the local Voro service, on a hand-built call stream: the
// command's own check first, then the stream and its session, then one request with the stream session's token.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/session_tokens.h"
#include "crm/crm_service_fixture.h"
#include "live/call_stream_commands.h"
#include "live/call_stream_state.h"
#include "support/contract_case.h"
#include "support/test_jwt.h"

namespace voro::crm {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using net::ServerRequest;
using net::ServerResponse;

constexpr std::string_view kUuid = "6f9619ff-8b86-4011-b42d-00c04fc964ff";
constexpr std::string_view kScopeChanged = R"(error: "call stream scope changed")";

class MeetingCrmTest : public CrmServiceTest {
 protected:
  void SetUp() override {
    CrmServiceTest::SetUp();
    live::register_call_stream_states(probe.app.states);
    for (const char* pattern : {"/v1/calls/*/participants", "/v1/calls/*/speakers", "/v1/crm/contacts",
                                "/v1/crm/companies"}) {
      service.route("POST", pattern, [](const ServerRequest& request) {
        return ServerResponse::json(200, {{"seen", request.path}});
      });
    }
  }

  // The stream the meeting window names, admitted for the session as it stands.
  void start_stream(std::string call_id, std::uint64_t generation) {
    const auto snapshot = client::cached_call_stream_session_snapshot();
    ASSERT_TRUE(snapshot);
    auto& stream = *probe.app.states.get<live::CallStreamState>();
    std::lock_guard lock(stream.mutex);
    stream.call_id = std::move(call_id);
    stream.stream_generation = generation;
    stream.auth_generation = snapshot->generation;
    stream.scope = live::CallStreamScope{snapshot->team_id, snapshot->agent_id, {}};
  }
  static Json on(std::string call_id, std::uint64_t generation, Json args = Json::object()) {
    args["callId"] = std::move(call_id);
    args["streamGeneration"] = generation;
    return args;
  }
};

TEST_F(MeetingCrmTest, OwnChecksComeFirstThenTheStream) {
  const std::string padded = " " + std::string(kUuid) + " ";
  struct Case {
    std::string command;
    Json args;
    std::string answer;
  };
  const Case cases[] = {
      // Refused by the command itself, even with no stream running.
      {"meeting_call_add_participant", {{"displayName", "Dana"}, {"contactId", "not-a-uuid"}},
       R"(error: "invalid contact_id")"},
      {"meeting_call_add_participant", {{"displayName", "Dana"}, {"contactId", "   "}}, R"(error: "invalid contact_id")"},
      {"meeting_call_assign_speaker", {{"speakerIndex", -1}, {"participantId", "p-x"}},
       R"(error: "invalid speaker_index")"},
      {"meeting_call_assign_speaker", {{"speakerIndex", 0}, {"participantId", "  "}},
       R"(error: "invalid participant_id")"},
      // Passing their own checks, they find no stream.
      {"meeting_call_add_participant", {{"displayName", "Dana"}, {"contactId", padded}}, std::string(kScopeChanged)},
      {"meeting_call_assign_speaker", {{"speakerIndex", 0}}, std::string(kScopeChanged)},
      {"meeting_crm_fetch_contacts", Json::object(), std::string(kScopeChanged)},
      {"meeting_crm_create_contact", {{"firstName", "Sam"}}, std::string(kScopeChanged)},
      {"meeting_crm_create_company", {{"name", "Acme"}}, std::string(kScopeChanged)},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, on("c", 1, c.args)), c.answer) << c.command << c.args;

  // The dispatcher refuses what does not read: the stream is never consulted.
  for (const Json& generation : {Json(-1), Json(1.5), Json("1")}) {
    Json args = on("c", 1, {{"name", "Acme"}});
    args["streamGeneration"] = generation;
    EXPECT_THAT(call("meeting_crm_create_company", args), ::testing::HasSubstr("streamGeneration")) << generation;
  }
  EXPECT_THAT(call("meeting_call_assign_speaker", on("c", 1, {{"speakerIndex", 4294967296LL}})),
              ::testing::HasSubstr("speakerIndex"));

  // Another call id or an older generation of the running stream is not the stream.
  start_stream("c", 3);
  EXPECT_EQ(call("meeting_crm_fetch_contacts", on("c", 2)), kScopeChanged);
  EXPECT_EQ(call("meeting_crm_fetch_contacts", on("d", 3)), kScopeChanged);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(MeetingCrmTest, RequestsGoWithTheStreamSessionsToken) {
  start_stream("c/1", 3);
  const std::string padded = " " + std::string(kUuid);
  EXPECT_EQ(call("meeting_call_add_participant", on("c/1", 3, {{"displayName", " Kim "}, {"contactId", padded}})),
            R"({"seen":"/v1/calls/c%2F1/participants"})");
  EXPECT_EQ(last_body(), (Json{{"participants",
                                {{{"display_name", " Kim "}, {"email", nullptr}, {"contact_id", padded},
                                  {"source", "manual"}}}}}));
  (void)call("meeting_call_assign_speaker", on("c/1", 3, {{"speakerIndex", 0}}));
  EXPECT_EQ(last_body(), (Json{{"speaker_index", 0}, {"participant_id", nullptr}}));
  (void)call("meeting_call_assign_speaker", on("c/1", 3, {{"speakerIndex", 2}, {"participantId", padded}}));
  EXPECT_EQ(last_body(), (Json{{"speaker_index", 2}, {"participant_id", padded}}));
  (void)call("meeting_crm_create_contact", on("c/1", 3, {{"firstName", "Sam"}}));
  EXPECT_EQ(last_body(), (Json{{"first_name", "Sam"}, {"last_name", nullptr}, {"email", nullptr}, {"title", nullptr},
                               {"company_id", nullptr}, {"call_mode", "ae"}}));
  (void)call("meeting_crm_create_company", on("c/1", 3, {{"name", "Acme"}, {"website", "acme.io"}}));
  EXPECT_EQ(last_body(), (Json{{"name", "Acme"}, {"website", "acme.io"}}));
  for (const auto& request : service.requests()) EXPECT_EQ(request.header("authorization"), "Bearer " + token);

  // The contact list is answered only as a list.
  const auto listed = testing::contract_case("commands/meeting_crm_fetch_contacts.json", "two");
  service.script_json("GET", "/v1/crm/contacts", 200, listed.at("result"));
  EXPECT_EQ(call("meeting_crm_fetch_contacts", on("c/1", 3)), listed.at("result").dump());
  service.script_json("GET", "/v1/crm/contacts", 200, {{"contacts", Json::array()}});
  EXPECT_EQ(call("meeting_crm_fetch_contacts", on("c/1", 3)), R"(error: "expected contact array")");
  service.script("GET", "/v1/crm/contacts", ServerResponse::text(200, ""));
  EXPECT_EQ(call("meeting_crm_fetch_contacts", on("c/1", 3)), R"(error: "expected contact array")");
  service.script_json("GET", "/v1/crm/contacts", 403, {{"error", "forbidden"}});
  EXPECT_EQ(call("meeting_crm_fetch_contacts", on("c/1", 3)), R"(error: "{\"error\":\"forbidden\"}")");
}

// What the meeting page's fake native side answers is what these commands answer for the same service replies.
TEST_F(MeetingCrmTest, AnswersTheContractCases) {
  start_stream("c/1", 3);
  expect_contract_cases("meeting_call_add_participant", "POST", "/v1/calls/c%2F1/participants");
  expect_contract_cases("meeting_call_assign_speaker", "POST", "/v1/calls/c%2F1/speakers");
  expect_contract_cases("meeting_crm_fetch_contacts", "GET", "/v1/crm/contacts");
  expect_contract_cases("meeting_crm_create_contact", "POST", "/v1/crm/contacts");
  expect_contract_cases("meeting_crm_create_company", "POST", "/v1/crm/companies");
}

TEST_F(MeetingCrmTest, TheSessionMustStillBeTheOneTheStreamWasAdmittedWith) {
  start_stream("c", 1);
  const auto create = [this] { return call("meeting_crm_create_company", on("c", 1, {{"name", "Acme"}})); };

  // A renewed token of the same account keeps the stream's session, and the request carries the new token.
  const std::string renewed = account_token(system_clock(), 2h);
  client::remember_session_token(renewed);
  EXPECT_EQ(create(), R"({"seen":"/v1/crm/companies"})");
  EXPECT_EQ(service.requests().back().header("authorization"), "Bearer " + renewed);

  // Near its expiry the token is not used, and the command does not renew it.
  client::remember_session_token(account_token(system_clock(), 30s));
  EXPECT_EQ(create(), R"(error: "call stream session is not admitted")");
  EXPECT_EQ(refresh_requests(), 0u);

  // Another team's token is another account.
  auto other_team = testing::account_claims(system_clock().wall_now() + 1h);
  other_team["team_id"] = "0e4c7e1a-3b52-4f0e-9a61-2f8e5c9b7a11";
  client::remember_session_token(testing::make_test_jwt(other_team));
  EXPECT_EQ(create(), R"(error: "call stream session changed")");

  // An account boundary ends it, even back on the first account.
  client::mark_account_boundary();
  client::remember_session_token(token);
  EXPECT_EQ(create(), R"(error: "call stream session changed")");
  EXPECT_EQ(service.requests().size(), 1u);
}

}  // namespace
}  // namespace voro::crm
