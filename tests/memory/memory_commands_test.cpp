// The account memory commands as the web interface calls them, against the local Voro service: what each sends,
// what it answers, and the frame's failures.

#include "memory/memory_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ask/gateway.h"
#include "client/voro_client.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"
#include "support/contract_case.h"

namespace voro::memory {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using net::ServerRequest;
using net::ServerResponse;
using ::testing::StartsWith;

const Json kProfile = {{"version", 2},          {"contact_id", "c1"},      {"headline", "Buyer"},
                       {"last_touch_at", "t1"}, {"updated_at", "t2"},      {"unknown", true}};
const std::string kProfileWritten = R"({"version":2,"contact_id":"c1","headline":"Buyer","facts":[],"open_tasks":[],)"
                                    R"("active_deals":[],"last_touch_at":"t1","updated_at":"t2"})";
constexpr std::string_view kDecodingText = R"(error: "http: error decoding response body")";

class MemoryCommandsTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    register_memory_commands(probe.commands);
  }

  void sign_in() {
    client::SessionStore session(account_token(system_clock(), 3600s), std::nullopt);
    probe.app.states.emplace<ask::GatewayHandle>(runtime,
                                                 client::VoroClient::with_session(runtime, {}, std::move(session)));
  }
  void sign_out() { probe.app.states.emplace<ask::GatewayHandle>(runtime, client::VoroClient::new_ephemeral(runtime)); }

  std::string call(std::string name, Json args) { return probe.call(std::move(name), std::move(args)); }
  std::string last_target() const { return service.requests().back().target; }

  net::Runtime runtime;
  testing::CommandProbe probe;
};

TEST_F(MemoryCommandsTest, SignedOutSendsNothing) {
  sign_out();
  const auto signed_out = testing::contract_case("commands/memory_contact_dossier.json", "signed_out");
  EXPECT_EQ(call("memory_contact_dossier", signed_out.at("args")), "error: " + signed_out.at("error").dump());
  EXPECT_EQ(call("memory_save_wiki_fact", {{"contactId", "c"}, {"factKey", "k"}, {"value", "v"}}),
            R"(error: "not authenticated")");
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(MemoryCommandsTest, AnswersAndFailuresOfTheFrame) {
  sign_in();
  const std::string long_body(300, 'x');
  struct Case {
    std::string name;
    std::string command;
    ServerResponse reply;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"created", "memory_profile", ServerResponse::json(201, kProfile), kProfileWritten},
      {"no content to a read", "memory_profile", ServerResponse::text(204, ""), std::string(kDecodingText)},
      {"empty read", "memory_profile", ServerResponse::text(200, ""), std::string(kDecodingText)},
      {"trailing characters", "memory_profile", ServerResponse::text(200, kProfile.dump() + " x"),
       std::string(kDecodingText)},
      {"missing key", "memory_profile", ServerResponse::json(200, {{"version", 2}}), std::string(kDecodingText)},
      {"empty 404", "memory_profile", ServerResponse::text(404, ""),
       R"(error: "api 404 Not Found: Voro server route not found (/v1/memory/contacts/c1/profile) — restart )"
       R"(the Voro service after updating")"},
      {"long error body", "memory_profile", ServerResponse::text(500, long_body),
       R"(error: "api 500 Internal Server Error: )" + std::string(240, 'x') + R"(…")"},
      {"service error record", "memory_profile", ServerResponse::json(409, {{"error", "busy"}, {"code", "c"}}),
       R"(error: "api 409 Conflict: busy")"},
      // A save the service accepted without a body is saved; a body that is there must be JSON.
      {"save answered 204", "memory_save_wiki_fact", ServerResponse::text(204, ""), "null"},
      {"save answered blanks", "memory_save_wiki_fact", ServerResponse::text(200, " \n"), "null"},
      {"save answered JSON", "memory_save_wiki_fact", ServerResponse::json(200, {{"ok", true}}), "null"},
      {"save answered HTML", "memory_save_wiki_fact", ServerResponse::html(200, "<p>ok</p>"),
       std::string(kDecodingText)},
  };
  for (const auto& c : cases) {
    const bool save = c.command == "memory_save_wiki_fact";
    service.script(save ? "POST" : "GET",
                   save ? "/v1/memory/contacts/c1/wiki-fact" : "/v1/memory/contacts/c1/profile", c.reply);
    const Json args = save ? Json{{"contactId", "c1"}, {"factKey", "k"}, {"value", "v"}} : Json{{"contactId", "c1"}};
    EXPECT_EQ(call(c.command, args), c.answer) << c.name;
  }
}

TEST_F(MemoryCommandsTest, RoutesEncodeEveryIdAndTheLimit) {
  sign_in();
  struct Case {
    std::string command;
    Json args;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"memory_activity", {{"contactId", "c 1"}}, "/v1/memory/contacts/c%201/activity?limit=50"},
      {"memory_activity", {{"contactId", "c1"}, {"limit", nullptr}}, "/v1/memory/contacts/c1/activity?limit=50"},
      {"memory_company_activity", {{"companyId", "k"}, {"limit", 0}}, "/v1/memory/companies/k/activity?limit=0"},
      {"memory_company_activity", {{"companyId", "k"}, {"limit", -5}}, "/v1/memory/companies/k/activity?limit=-5"},
      {"memory_company_activity", {{"companyId", "k"}, {"limit", 100000}},
       "/v1/memory/companies/k/activity?limit=100000"},
      {"memory_profile", {{"contactId", "a/b?c#d&e"}}, "/v1/memory/contacts/a%2Fb%3Fc%23d%26e/profile"},
      {"memory_deal_profile", {{"dealId", "d 1"}}, "/v1/memory/deals/d%201/profile"},
      {"memory_contact_dossier", {{"contactId", "x#y"}}, "/v1/memory/contacts/x%23y/dossier"},
      {"memory_timeline", {{"contactId", "c1"}}, "/v1/memory/contacts/c1/timeline"},
      {"memory_contact_changes", {{"contactId", "c1"}, {"sinceCheckpoint", ""}},
       "/v1/memory/contacts/c1/changes?since_checkpoint="},
      {"memory_contact_changes", {{"contactId", "c1"}, {"sinceCheckpoint", "k&x=1#f"}},
       "/v1/memory/contacts/c1/changes?since_checkpoint=k%26x%3D1%23f"},
      {"handoff_changes", {{"handoffId", "h/1"}}, "/v1/handoffs/h%2F1/changes"},
      {"memory_profile_markdown", {{"contactId", "c1"}}, "/v1/memory/contacts/c1/profile-markdown"},
  };
  for (const auto& c : cases) {
    // Whatever the local service answers: here only the request matters.
    (void)call(c.command, c.args);
    EXPECT_EQ(last_target(), c.target) << c.command << " " << c.args;
    EXPECT_EQ(service.requests().back().method, "GET");
  }
}

// An id that servers would resolve away ("..", ".") or drop ("") is refused before anything is sent.
TEST_F(MemoryCommandsTest, EmptyOrDotIdsSendNothing) {
  sign_in();
  const auto refused = [](const std::string& path) {
    return "error: \"http: refused request path with an empty or dot segment: " + path + "\"";
  };
  for (const std::string id : {"", ".", ".."}) {
    EXPECT_EQ(call("memory_profile", {{"contactId", id}}), refused("/v1/memory/contacts/" + id + "/profile"));
    EXPECT_EQ(call("handoff_changes", {{"handoffId", id}}), refused("/v1/handoffs/" + id + "/changes"));
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(MemoryCommandsTest, ArgumentsOfTheWrongKindSendNothing) {
  sign_in();
  struct Case {
    std::string command;
    Json args;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"memory_activity", {{"contactId", "c"}, {"limit", 10.0}}, "limit"},
      {"memory_activity", {{"contactId", "c"}, {"limit", "20"}}, "limit"},
      {"memory_activity", {{"contactId", "c"}, {"limit", Json::parse("18446744073709551616")}}, "limit"},
      {"memory_profile", {{"contactId", nullptr}}, "contactId"},
      {"memory_profile", {{"contactId", 7}}, "contactId"},
      {"memory_profile", Json::object(), "contactId"},
      {"memory_contact_changes", {{"contactId", "c"}, {"sinceCheckpoint", nullptr}}, "sinceCheckpoint"},
      {"memory_save_wiki_fact", {{"contactId", "c"}, {"factKey", "k"}, {"value", "v"}, {"provenance", 3}},
       "provenance"},
      {"memory_save_profile_markdown", {{"contactId", "c"}}, "markdown"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(call(c.command, c.args),
                StartsWith("error: \"invalid args `" + c.key + "` for command `" + c.command + "`: "))
        << c.args;
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(MemoryCommandsTest, SaveBodies) {
  sign_in();
  service.route("POST", "/v1/memory/contacts/*/wiki-fact", [](const ServerRequest&) {
    return ServerResponse::text(204, "");
  });
  service.route("POST", "/v1/memory/contacts/*/profile-markdown", [](const ServerRequest&) {
    return ServerResponse::json(200, {{"saved", true}});
  });
  const Json fact = {{"contactId", "c1"}, {"factKey", "k"}, {"value", "v"}};
  Json null_provenance = fact;
  null_provenance["provenance"] = nullptr;
  Json empty_provenance = fact;
  empty_provenance["provenance"] = "";
  EXPECT_EQ(call("memory_save_wiki_fact", fact), "null");
  EXPECT_EQ(call("memory_save_wiki_fact", null_provenance), "null");
  EXPECT_EQ(call("memory_save_wiki_fact", empty_provenance), "null");
  const std::string markdown = "# \"Ada\"\\\n\tcafé ✓";
  EXPECT_EQ(call("memory_save_profile_markdown", {{"contactId", "c 1"}, {"markdown", markdown}}), "null");

  const auto facts = service.requests_to("POST", "/v1/memory/contacts/c1/wiki-fact");
  ASSERT_EQ(facts.size(), 3u);
  EXPECT_EQ(facts[0].body, R"({"fact_key":"k","value":"v"})");
  EXPECT_EQ(facts[1].body, R"({"fact_key":"k","value":"v"})");
  EXPECT_EQ(facts[2].body, R"({"fact_key":"k","provenance":"","value":"v"})");
  EXPECT_EQ(facts[0].header("content-type"), "application/json");
  const auto saved = service.requests().back();
  EXPECT_EQ(saved.target, "/v1/memory/contacts/c%201/profile-markdown");
  EXPECT_EQ(Json::parse(saved.body), (Json{{"markdown", markdown}}));
}

TEST_F(MemoryCommandsTest, ProfileMarkdownIsAnyJsonValueWithSortedKeys) {
  sign_in();
  const std::string path = "/v1/memory/contacts/c1/profile-markdown";
  const Json args = {{"contactId", "c1"}};
  service.script("GET", path, ServerResponse::text(200, R"({"z":1,"m":{"b":2,"a":1},"a":"x","a":"last"})"));
  EXPECT_EQ(call("memory_profile_markdown", args), R"({"a":"last","m":{"a":1,"b":2},"z":1})");
  service.script("GET", path, ServerResponse::text(200, R"("# Ada")"));
  EXPECT_EQ(call("memory_profile_markdown", args), R"("# Ada")");
  service.script("GET", path, ServerResponse::text(200, "null"));
  EXPECT_EQ(call("memory_profile_markdown", args), "null");
  service.script("GET", path, ServerResponse::text(200, "[1] [2]"));
  EXPECT_EQ(call("memory_profile_markdown", args), kDecodingText);
  service.script("GET", path, ServerResponse::text(200, std::string(5000, '[') + std::string(5000, ']')));
  EXPECT_EQ(call("memory_profile_markdown", args), kDecodingText);
}

TEST_F(MemoryCommandsTest, DealProfileAnswersTheDealAlone) {
  sign_in();
  service.script_json("GET", "/v1/memory/deals/d1/profile", 200,
                      {{"profile", {{"id", "d1"}, {"name", "Renewal"}, {"stage", "won"}}}, {"extra", 1}});
  EXPECT_EQ(call("memory_deal_profile", {{"dealId", "d1"}}),
            R"({"id":"d1","name":"Renewal","stage":"won","narrative":"","risks":[],"next_steps":[]})");
  service.script_json("GET", "/v1/memory/deals/d1/profile", 200, {{"id", "d1"}});
  EXPECT_EQ(call("memory_deal_profile", {{"dealId", "d1"}}), kDecodingText);
}

TEST_F(MemoryCommandsTest, EachCallHasItsOwnRequestIdAndTheGatewaysTrace) {
  sign_in();
  (void)call("memory_timeline", {{"contactId", "c1"}});
  (void)call("memory_timeline", {{"contactId", "c1"}});
  const auto seen = service.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].header("x-voro-request-id"), seen[1].header("x-voro-request-id"));
  EXPECT_EQ(seen[0].header("x-voro-trace-id"), seen[1].header("x-voro-trace-id"));
  EXPECT_THAT(seen[0].header("authorization").value_or(""), StartsWith("Bearer ey"));
}

// The two commands the pages call answer what their shared fixtures say.
TEST_F(MemoryCommandsTest, ContractCases) {
  const std::string dossier_path = "/v1/memory/contacts/c%2F1/dossier";
  Json served = testing::contract_case("commands/memory_contact_dossier.json", "every_kind").at("result");
  served["brief"]["unknown"] = 1;
  served["journal"][0]["direction"] = nullptr;
  service.script_json("GET", dossier_path, 200, served);
  service.script_json("GET", dossier_path, 200, {{"live_state", Json::object()}});
  service.script_json("GET", dossier_path, 503, {{"error", "memory service unavailable"}});
  service.script_json("POST", "/v1/memory/contacts/c-1/wiki-fact", 201, {{"id", "f1"}});
  service.script_json("POST", "/v1/memory/contacts/c-1/wiki-fact", 422, {{"error", "fact_key is not writable"}});

  const auto expect = [&](const std::string& command, const std::string& name) {
    const auto c = testing::contract_case("commands/" + command + ".json", name);
    const std::string answer = call(command, c.at("args"));
    if (c.contains("result")) {
      EXPECT_EQ(Json::parse(answer), c.at("result")) << name;
    } else {
      EXPECT_EQ(answer, "error: " + c.at("error").dump()) << name;
    }
  };
  sign_in();
  expect("memory_contact_dossier", "every_kind");
  expect("memory_contact_dossier", "missing_brief");
  expect("memory_contact_dossier", "unavailable");
  expect("memory_save_wiki_fact", "saved");
  expect("memory_save_wiki_fact", "refused");
}

}  // namespace
}  // namespace voro::memory
