// The CRM commands against the local Voro service, as the web interface calls them: what each answers and what
// reached the service.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "client/session_tokens.h"
#include "crm/crm_service_fixture.h"
#include "crm/demo_crm.h"

namespace voro::crm {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using net::ServerRequest;
using net::ServerResponse;

TEST_F(CrmServiceTest, ProxyAnswersAndRefusals) {
  service.route("GET", "/v1/json", [](const ServerRequest&) { return ServerResponse::json(200, {{"a", 1}}); });
  service.route("GET", "/v1/empty", [](const ServerRequest&) { return ServerResponse::text(200, ""); });
  service.route("DELETE", "/v1/none", [](const ServerRequest&) { return ServerResponse::text(204, ""); });
  service.route("GET", "/v1/text", [](const ServerRequest&) { return ServerResponse::text(200, "hello"); });
  service.route("GET", "/v1/deep", [](const ServerRequest&) {
    return ServerResponse::text(200, std::string(1000, '[') + std::string(1000, ']'));
  });
  service.route("PATCH", "/v1/refused",
                [](const ServerRequest&) { return ServerResponse::json(422, {{"error", "bad stage"}}); });
  service.route("PUT", "/v1/broken", [](const ServerRequest&) { return ServerResponse::text(500, ""); });
  service.route("POST", "/v1/upload", [](const ServerRequest&) {
    return ServerResponse::text(403, "Upload failed: https://b/o?X-Amz-Signature=9f&a=1 (Authorization: Bearer ey.J)");
  });
  struct Case {
    std::string method;
    std::string path;
    std::string answer;
  };
  const Case cases[] = {
      {"GET", "/v1/json", R"({"a":1})"},
      {"GET", "/v1/empty", "null"},
      {"DELETE", "/v1/none", "null"},
      {"GET", "/v1/text", R"(error: "expected value at line 1 column 1")"},
      {"GET", "/v1/deep", R"(error: "recursion limit exceeded at line 1 column 128")"},
      {"PATCH", "/v1/refused", R"(error: "{\"error\":\"bad stage\"}")"},
      {"PUT", "/v1/broken", R"(error: "")"},
      {"POST", "/v1/upload",
       R"x(error: "Upload failed: https://b/o?X-Amz-Signature=[redacted]&a=1 (Authorization: [redacted])")x"},
      {"get", "/v1/json", R"(error: "unsupported method: get")"},
      {"HEAD", "/v1/json", R"(error: "unsupported method: HEAD")"},
      {"OPTIONS", "/v1/json", R"(error: "unsupported method: OPTIONS")"},
  };
  for (const auto& c : cases) EXPECT_EQ(api(c.method, c.path), c.answer) << c.method << " " << c.path;
  EXPECT_EQ(service.requests().size(), 8u);  // the refused methods sent nothing
  for (const auto& request : service.requests()) EXPECT_EQ(request.header("authorization"), "Bearer " + token);
  EXPECT_EQ(service.requests().at(0).header("x-voro-request-id"), std::nullopt);
}

// The token only ever goes to the service's own routes.
TEST_F(CrmServiceTest, PathsThatWouldCarryTheTokenElsewhereAreRefused) {
  for (const std::string path : {"v1/x", "//evil/x", "@127.0.0.2:9/x", "/v1/../auth/logout", "/v1/%2e%2e/auth",
                                 "/v1/.%2E/auth", "/v1/a/./b", "/v1/a\r\nX: y", "/v1/a\\b", "/v2/x", "/v1/a//b",
                                 "/v1/calls/", "/v1/..%2fauth/x", "/v1/%2e%2e%2fauth", "/v1/a%2Fb", "/v1/a%5cb"}) {
    EXPECT_EQ(api("GET", path), "error: " + Json("unsupported path: " + path).dump()) << path;
  }
  EXPECT_TRUE(service.requests().empty());
  (void)api("GET", "/v1/a b?x=..%2Fy");
  EXPECT_EQ(service.requests().at(0).target, "/v1/a%20b?x=..%2Fy");
}

TEST_F(CrmServiceTest, BodiesGoWithTheMethodNamedAndNullSendsNone) {
  (void)api("GET", "/v1/q", Json{{"q", 1}});
  (void)api("POST", "/v1/q", Json(nullptr));
  (void)api("POST", "/v1/q");
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].body, R"({"q":1})");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  EXPECT_EQ(requests[1].body, "");
  EXPECT_EQ(requests[1].header("content-type"), std::nullopt);
  EXPECT_EQ(requests[2].body, "");
  // The service's own 404 body comes back unchanged.
  EXPECT_EQ(api("GET", "/v1/nothing-here"),
            R"(error: "{\"code\":\"not_found\",\"error\":\"route not found: GET /v1/nothing-here\"}")");
}

TEST_F(CrmServiceTest, NoServiceAndNoSession) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor closed(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  const auto port = closed.local_endpoint().port();
  closed.close();
  {
    const voro::testing::ScopedEnv offline("VORO_API_URL", "http://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(api("GET", "/v1/x"), R"(error: "Voro server offline — run `build/tests/support/voro-dev-service --port 8787`")");
  }
  client::forget_session_token();
  EXPECT_EQ(call("crm_fetch_contacts"), R"(error: "session expired — sign in again")");
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(CrmServiceTest, ContactsAndCompanies) {
  service.script_json("GET", "/v1/crm/contacts", 200, Json::array({{{"id", "c1"}}}));
  EXPECT_EQ(call("crm_fetch_contacts"), R"([{"id":"c1"}])");
  service.script_json("GET", "/v1/crm/contacts", 200, {{"error", "envelope"}});
  EXPECT_EQ(call("crm_fetch_contacts"), R"(error: "expected contact array")");
  service.script("GET", "/v1/crm/companies", ServerResponse::text(200, ""));
  EXPECT_EQ(call("crm_fetch_companies"), R"(error: "expected company array")");

  (void)call("crm_create_contact", {{"firstName", ""}, {"email", nullptr}});
  (void)call("crm_create_company", {{"name", "Acme"}});
  EXPECT_EQ(Json::parse(service.requests_to("POST", "/v1/crm/contacts").at(0).body),
            (Json{{"first_name", ""}, {"last_name", nullptr}, {"email", nullptr}, {"title", nullptr},
                  {"company_id", nullptr}, {"call_mode", "ae"}}));
  EXPECT_EQ(Json::parse(service.requests_to("POST", "/v1/crm/companies").at(0).body),
            (Json{{"name", "Acme"}, {"website", nullptr}}));
  EXPECT_THAT(call("crm_create_contact"), ::testing::HasSubstr("missing required key firstName"));
}

TEST_F(CrmServiceTest, ActiveContactSlot) {
  EXPECT_EQ(call("crm_get_active_contact"), "null");
  EXPECT_EQ(call("crm_set_active_contact", {{"contact", {{"id", "c1"}, {"first_name", "Ada"}, {"call_mode", "sdr"}}}}),
            "null");
  EXPECT_EQ(call("crm_get_active_contact"),
            R"({"id":"c1","first_name":"Ada","last_name":null,"call_mode":"sdr","company_name":null})");
  for (const Json& refused : {Json{{"id", "x"}, {"first_name", "B"}}, Json::array({"x", "B", nullptr, "ae"}),
                              Json(nullptr)}) {
    EXPECT_THAT(call("crm_set_active_contact", {{"contact", refused}}), ::testing::StartsWith("error: ")) << refused;
  }
  EXPECT_EQ(active()->id, "c1");
  EXPECT_EQ(call("crm_set_active_contact", {{"contact", Json::array({"c2", "B", nullptr, "ae", "Acme"})}}), "null");
  EXPECT_EQ(active()->company_name, "Acme");
  EXPECT_EQ(call("crm_clear_active_contact"), "null");
  EXPECT_EQ(call("crm_get_active_contact"), "null");
}

TEST_F(CrmServiceTest, PrepForCallLoadsTheContactAndKeepsTheSlotOnFailure) {
  service.route("GET", "/v1/crm/contacts/*", [](const ServerRequest& request) {
    if (request.path.ends_with("/missing")) return ServerResponse::json(404, {{"error", "no such contact"}});
    return ServerResponse::json(200, {{"id", "server-id"}, {"first_name", "Jane"}, {"call_mode", 3},
                                      {"company_name", "Acme Corp"}});
  });
  service.route("GET", "/v1/crm/contacts", [](const ServerRequest&) {
    return ServerResponse::json(200, Json::array({{{"id", "hubspot:7"}, {"first_name", "Hu"}, {"call_mode", ""}}}));
  });
  make_active("before");
  EXPECT_EQ(call("crm_prep_for_call", {{"contactId", "missing"}}), R"(error: "{\"error\":\"no such contact\"}")");
  EXPECT_EQ(call("crm_prep_for_call", {{"contactId", "sf:1"}}), R"(error: "contact not found in connected CRM")");
  EXPECT_EQ(active()->id, "before");

  EXPECT_EQ(call("crm_prep_for_call", {{"contactId", "a/b?c"}}),
            R"({"id":"a/b?c","first_name":"Jane","last_name":null,"call_mode":"ae","company_name":"Acme Corp"})");
  EXPECT_EQ(service.requests().back().target, "/v1/crm/contacts/a%2Fb%3Fc");
  EXPECT_EQ(call("crm_prep_for_call", {{"contactId", "hubspot:7"}}),
            R"({"id":"hubspot:7","first_name":"Hu","last_name":null,"call_mode":"","company_name":null})");
  EXPECT_EQ(active()->id, "hubspot:7");
}

TEST_F(CrmServiceTest, CallLogBodies) {
  service.script_json("POST", "/v1/crm/calls", 200, {{"id", "k1"}});
  EXPECT_EQ(call("crm_start_call", {{"platform", "Zoom"}, {"callMode", "ae"}}), R"("k1")");
  service.script_json("POST", "/v1/crm/calls", 200, {{"id", 7}});
  EXPECT_EQ(call("crm_start_call", {{"platform", "facetime"}, {"callMode", "ae"}}), R"(error: "no id in response")");
  const auto starts = service.requests_to("POST", "/v1/crm/calls");
  EXPECT_EQ(Json::parse(starts.at(0).body), (Json{{"platform", "other"}, {"call_mode", "ae"}}));
  EXPECT_EQ(Json::parse(starts.at(1).body).at("platform"), "facetime");

  service.route("POST", "/v1/crm/calls/*/end", [](const ServerRequest&) { return ServerResponse::json(200, {}); });
  EXPECT_EQ(call("crm_end_call", {{"callId", "k/1"}}), "null");
  const auto end = service.requests().back();
  EXPECT_EQ(end.target, "/v1/crm/calls/k%2F1/end");
  EXPECT_EQ(Json::parse(end.body), (Json{{"outcome", nullptr}, {"summary", nullptr}, {"duration_seconds", nullptr},
                                         {"contact_id", nullptr}, {"follow_up_email", nullptr}}));
  service.route("POST", "/v1/crm/integration/call-note",
                [](const ServerRequest&) { return ServerResponse::json(200, {}); });
  EXPECT_EQ(call("crm_log_external_call", {{"contactId", "c1"}, {"durationSeconds", -5}}), "null");
  EXPECT_EQ(Json::parse(service.requests().back().body),
            (Json{{"contact_id", "c1"}, {"outcome", nullptr}, {"summary", nullptr}, {"duration_seconds", -5},
                  {"follow_up_email", nullptr}}));
}

TEST_F(CrmServiceTest, SeedDemoFindsOrCreatesTheDemoCustomer) {
  service.route("GET", "/v1/crm/contacts/*", [](const ServerRequest& request) {
    return ServerResponse::json(200, {{"first_name", "Jane"}, {"last_name", "Doe"}, {"call_mode", "ae"},
                                      {"id", request.path.substr(request.path.rfind('/') + 1)}});
  });
  // Present already: the list, then her preparation, nothing created.
  service.script_json("GET", "/v1/crm/contacts", 200,
                      Json::array({{{"id", "jane"}, {"email", std::string(kDemoContactEmail)}}}));
  EXPECT_EQ(call("crm_seed_demo"),
            R"({"id":"jane","first_name":"Jane","last_name":"Doe","call_mode":"ae","company_name":null})");
  EXPECT_EQ(seen(), (std::vector<std::string>{"GET /v1/crm/contacts", "GET /v1/crm/contacts/jane"}));

  // An address in other letter case is someone else: the full set is created; failing notes change nothing.
  service.script_json("GET", "/v1/crm/contacts", 200, Json::array({{{"id", "x"}, {"email", "Jane.Doe@acme.example"}}}));
  service.script_json("POST", "/v1/crm/companies", 200, {{"id", "co1"}});
  service.script_json("POST", "/v1/crm/contacts", 200, {{"id", "new-jane"}});
  for (int note = 0; note < 3; ++note) service.script_json("POST", "/v1/crm/rapport", 500, {{"error", "down"}});
  EXPECT_THAT(call("crm_seed_demo"), ::testing::HasSubstr(R"("id":"new-jane")"));
  EXPECT_EQ(active()->id, "new-jane");
  EXPECT_EQ(Json::parse(service.requests_to("POST", "/v1/crm/contacts").at(0).body),
            demo_contact_body("co1"));
  const auto notes = service.requests_to("POST", "/v1/crm/rapport");
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(Json::parse(notes[2].body), demo_rapport_body("new-jane", kDemoRapportNotes[2]));

  // A company id that is not text: no contact is created.
  service.script_json("GET", "/v1/crm/contacts", 200, Json::array());
  service.script_json("POST", "/v1/crm/companies", 200, {{"id", 12}});
  EXPECT_EQ(call("crm_seed_demo"), R"(error: "no company id")");
  EXPECT_EQ(service.requests_to("POST", "/v1/crm/contacts").size(), 1u);
}

}  // namespace
}  // namespace voro::crm
