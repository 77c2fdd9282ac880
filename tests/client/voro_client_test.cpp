#include "client/voro_client.h"

#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "client/keychain_fixture.h"
#include "client/request_ids.h"
#include "client/url_encode.h"
#include "support/fake_voro_service.h"
#include "support/temp_dir.h"

namespace voro::client {
namespace {

using namespace std::chrono_literals;
using net::ServerRequest;
using net::ServerResponse;

const nlohmann::json kConnections = {
    {"connections", {{{"id", "c-1"}, {"provider", "gmail"}, {"status", "active"}}}}};

class VoroClientTest : public KeychainTest {
 protected:
  VoroClient client_with(std::optional<std::string> token, std::string base_url = {}) {
    VoroClientConfig config{base_url.empty() ? service_.base_url() : std::move(base_url)};
    return VoroClient::with_session(runtime_, std::move(config), SessionStore(std::move(token), std::nullopt));
  }
  // Runs one operation of the client to its end from the test thread.
  template <class F>
  auto run(F make_task) {
    return runtime_.block_on(std::move(make_task));
  }
  Result<nlohmann::json, ClientError> get(VoroClient& client, std::string path, Auth auth = Auth::Bearer) {
    return run([&] { return client.get_json<nlohmann::json>(path, auth); });
  }
  static std::uint64_t counter_of(const std::string& request_id) {
    return std::stoull(request_id.substr(request_id.rfind('_') + 1), nullptr, 16);
  }

  ManualClock clock_;
  net::Runtime runtime_{{.clock = &clock_}};
  testing::FakeVoroService service_;
};

TEST(RequestIds, FormatAndTrace) {
  EXPECT_EQ(format_request_id(1'700'000'000'123'456'789ULL, 255), "req_17979cfe3d85cd15_ff");
  EXPECT_EQ(format_request_id(0, 0), "req_0_0");
  const ManualClock before_epoch(std::chrono::system_clock::time_point(-5s));
  EXPECT_EQ(new_trace_id(before_epoch), "trace_0");
}

TEST_F(VoroClientTest, EveryRequestCarriesIdsTraceAndBearer) {
  service_.route("POST", "/v1/composio/connections", [](const ServerRequest&) {
    return ServerResponse::json(200, kConnections);
  });
  VoroClient client = client_with("token-1");
  EXPECT_EQ(client.trace_id(), "trace_18fae27693b40000");  // the manual clock's start in nanoseconds

  for (int i = 0; i < 2; ++i) {
    const auto answer = run([&] { return client.composio_connections(); });
    ASSERT_TRUE(answer) << answer.error().text();
    ASSERT_EQ(answer->connections.size(), 1U);
    EXPECT_EQ(answer->connections[0].provider, "gmail");
  }

  const auto seen = service_.requests_to("POST", "/v1/composio/connections");
  ASSERT_EQ(seen.size(), 2U);
  const std::regex request_id("req_18fae27693b40000_[0-9a-f]+");
  for (const auto& request : seen) {
    EXPECT_TRUE(std::regex_match(request.header("x-voro-request-id").value_or(""), request_id));
    EXPECT_EQ(request.header("x-voro-trace-id"), client.trace_id());
    EXPECT_EQ(request.header("authorization"), "Bearer token-1");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.body, "{}");
  }
  EXPECT_EQ(counter_of(*seen[1].header("x-voro-request-id")), counter_of(*seen[0].header("x-voro-request-id")) + 1);

  clock_.advance(1ns);
  EXPECT_NE(client_with("token-1").trace_id(), client.trace_id());
}

TEST_F(VoroClientTest, NoTokenMeansNoTrafficButTheCounterAdvances) {
  VoroClient signed_in = client_with("token-1");
  VoroClient ephemeral = VoroClient::new_ephemeral(runtime_, {service_.base_url()});

  ASSERT_TRUE(get(signed_in, "/health"));
  const auto refused = run([&] { return ephemeral.composio_connections(); });
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().as<NotAuthenticated>(), nullptr);
  EXPECT_EQ(refused.error().text(), "not authenticated");
  ASSERT_TRUE(get(signed_in, "/health"));

  const auto seen = service_.requests();
  ASSERT_EQ(seen.size(), 2U);  // the refused operation sent nothing
  EXPECT_EQ(counter_of(*seen[1].header("x-voro-request-id")), counter_of(*seen[0].header("x-voro-request-id")) + 2);
}

TEST_F(VoroClientTest, UnauthenticatedRequestsNeverSendTheToken) {
  VoroClient client = client_with("token-1");
  ASSERT_TRUE(get(client, "/health", Auth::None));
  VoroClient empty_token = client_with("");
  ASSERT_TRUE(get(empty_token, "/health", Auth::Bearer));

  const auto seen = service_.requests();
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen[0].header("authorization"), std::nullopt);
  EXPECT_TRUE(seen[1].header("authorization").value_or("").starts_with("Bearer"));  // a present empty token is sent
}

TEST_F(VoroClientTest, FailingAnswersMapToApiErrors) {
  struct Case {
    std::string name;
    std::string path;  // as requested; the reply is scripted for its part before "?"
    ServerResponse reply;
    std::string error;
    std::optional<std::string> code;
    std::optional<std::string> request_id;
    std::string text;
  };
  const std::string page = "<html>" + std::string(994, 'x');
  const std::string accented = std::string(239, 'a') + "\xc3\xa9" + std::string(20, 'b');
  const Case cases[] = {
      {"empty 404", "/v1/teams", ServerResponse::text(404, ""),
       "Voro server route not found (/v1/teams) — restart the Voro service after updating", std::nullopt, std::nullopt,
       "api 404 Not Found: Voro server route not found (/v1/teams) — restart the Voro service after updating"},
      {"empty 400 names the path with its query", "/v1/handoffs?status=open", ServerResponse::text(400, ""),
       "Bad request to /v1/handoffs?status=open — check the Voro service's logs for details", std::nullopt, std::nullopt,
       "api 400 Bad Request: Bad request to /v1/handoffs?status=open — check the Voro service's logs for details"},
      {"blank 500", "/v1/complete", ServerResponse::text(500, " \n\t "), "500 Internal Server Error", std::nullopt,
       std::nullopt, "api 500 Internal Server Error: 500 Internal Server Error"},
      {"status without a phrase", "/v1/odd", ServerResponse::text(599, ""), "599 <unknown status code>",
       std::nullopt, std::nullopt, "api 599 <unknown status code>: 599 <unknown status code>"},
      {"long html page", "/v1/gateway", ServerResponse::html(502, page), page.substr(0, 240) + "…", std::nullopt,
       std::nullopt, "api 502 Bad Gateway: " + page.substr(0, 240) + "…"},
      {"cut before a split character", "/v1/long", ServerResponse::text(503, accented),
       std::string(239, 'a') + "…", std::nullopt, std::nullopt,
       "api 503 Service Unavailable: " + std::string(239, 'a') + "…"},
      {"error record", "/v1/team/members",
       ServerResponse::json(403, {{"error", "admins only"}, {"code", "forbidden"}, {"request_id", "srv-9"},
                                  {"details", {{"role", "rep"}}}, {"extra", 1}}),
       "admins only", "forbidden", "srv-9", "api 403 Forbidden: admins only"},
      {"record with an empty error", "/v1/empty", ServerResponse::json(409, {{"error", ""}}), "", std::nullopt,
       std::nullopt, "api 409 Conflict: "},
      {"json without error", "/v1/json", ServerResponse::json(422, {{"message", "bad"}}), R"({"message":"bad"})",
       std::nullopt, std::nullopt, R"(api 422 Unprocessable Entity: {"message":"bad"})"},
      {"signed link in an error record", "/v1/upload",
       ServerResponse::json(400, {{"error", "Upload failed: https://b/o?sig=Zm9v&se=1"}}),
       "Upload failed: https://b/o?sig=[redacted]&se=1", std::nullopt, std::nullopt,
       "api 400 Bad Request: Upload failed: https://b/o?sig=[redacted]&se=1"},
      {"token in a body that is no record", "/v1/raw", ServerResponse::text(502, "upstream: #access_token=ya29.x"),
       "upstream: #access_token=[redacted]", std::nullopt, std::nullopt,
       "api 502 Bad Gateway: upstream: #access_token=[redacted]"},
      {"duplicate key is not a record", "/v1/dup",
       ServerResponse::text(401, R"( {"error":"a","error":"b"} )"), R"({"error":"a","error":"b"})", std::nullopt,
       std::nullopt, R"(api 401 Unauthorized: {"error":"a","error":"b"})"},
  };
  VoroClient client = client_with("token-1");
  for (const auto& c : cases) {
    service_.script("GET", c.path.substr(0, c.path.find('?')), c.reply);
    const auto answer = get(client, c.path);
    ASSERT_FALSE(answer) << c.name;
    const auto* api = answer.error().as<ApiFailure>();
    ASSERT_NE(api, nullptr) << c.name;
    EXPECT_EQ(api->status, c.reply.status) << c.name;
    EXPECT_EQ(api->body.error, c.error) << c.name;
    EXPECT_EQ(api->body.code, c.code) << c.name;
    EXPECT_EQ(api->body.request_id, c.request_id) << c.name;
    EXPECT_EQ(answer.error().text(), c.text) << c.name;
  }
}

TEST_F(VoroClientTest, SuccessBodiesDecodeStrictly) {
  VoroClient client = client_with("token-1");
  const auto decoding = [](const auto& answer) {
    return !answer && answer.error().text() == "http: error decoding response body";
  };

  service_.script("GET", "/v1/empty", ServerResponse::text(200, ""));
  EXPECT_TRUE(decoding(run([&] { return client.get_json<protocol::ComposioConnectionsResponse>("/v1/empty",
                                                                                              Auth::Bearer); })));
  service_.script("DELETE", "/v1/empty", ServerResponse::text(200, ""));
  EXPECT_TRUE(run([&] { return client.delete_void("/v1/empty", Auth::Bearer); }));

  // A list answered as an object is not the list.
  service_.script("GET", "/v1/list", ServerResponse::json(200, kConnections));
  EXPECT_TRUE(decoding(run([&] {
    return client.get_json<std::vector<protocol::ComposioConnection>>("/v1/list", Auth::Bearer);
  })));
  service_.script("GET", "/v1/list", ServerResponse::json(201, kConnections["connections"]));
  const auto list = run([&] {
    return client.get_json<std::vector<protocol::ComposioConnection>>("/v1/list", Auth::Bearer);
  });
  ASSERT_TRUE(list);
  EXPECT_EQ(list->at(0).id, "c-1");

  service_.script("GET", "/v1/trailing", ServerResponse::text(200, "{\"connections\":[]} \n"));
  EXPECT_TRUE(run([&] { return client.get_json<protocol::ComposioConnectionsResponse>("/v1/trailing",
                                                                                     Auth::Bearer); }));
  service_.script("GET", "/v1/trailing", ServerResponse::text(200, "{\"connections\":[]} x"));
  EXPECT_TRUE(decoding(run([&] { return client.get_json<protocol::ComposioConnectionsResponse>("/v1/trailing",
                                                                                              Auth::Bearer); })));
}

TEST_F(VoroClientTest, BaseUrlIsJoinedWithExactlyOneSlash) {
  VoroClient client = client_with("token-1", service_.base_url() + "///");
  EXPECT_EQ(client.base_url(), service_.base_url());
  ASSERT_TRUE(get(client, "/health"));
  EXPECT_EQ(service_.requests().at(0).target, "/health");

  testing::ScopedEnv api("VORO_API_URL", service_.base_url() + "/");
  EXPECT_EQ(VoroClient::new_ephemeral(runtime_).base_url(), service_.base_url());
}

TEST_F(VoroClientTest, TransportFailuresAreHttpErrors) {
  testing::ScopedEnv api("VORO_API_URL", "");
  VoroClient empty = VoroClient::new_ephemeral(runtime_);
  ASSERT_EQ(empty.base_url(), "");
  const auto invalid = get(empty, "/health", Auth::None);
  ASSERT_FALSE(invalid);
  EXPECT_NE(invalid.error().as<HttpFailure>(), nullptr);
  EXPECT_TRUE(invalid.error().text().starts_with("http: ")) << invalid.error().text();

  const std::string closed = service_.base_url();
  service_.stop();
  VoroClient refused = client_with("token-1", closed);
  const auto unreachable = get(refused, "/health");
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().is_connect());
  EXPECT_TRUE(unreachable.error().text().starts_with("http: error sending request")) << unreachable.error().text();
}

TEST_F(VoroClientTest, ATokenNeverReachesAnErrorText) {
  VoroClient client = client_with("secret-token\r\nx-evil: 1");
  const auto answer = get(client, "/health");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text().find("secret-token"), std::string::npos) << answer.error().text();
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(VoroClientTest, DealProfileIdsStayInTheirSegmentAndTheWrapperIsUnwrapped) {
  service_.route("GET", "/v1/memory/deals/*/profile", [](const ServerRequest& request) {
    return ServerResponse::json(200, {{"profile", {{"id", request.path}, {"name", "Acme renewal"}, {"stage", "won"},
                                                   {"next_steps", {"sign"}}, {"narrative", ""}, {"risks", nlohmann::json::array()}}}});
  });
  VoroClient client = client_with("token-1");
  const auto deal = run([&] { return client.memory_deal_profile("../../auth/logout?all=1#x"); });
  ASSERT_TRUE(deal) << deal.error().text();
  EXPECT_EQ(deal->id, "/v1/memory/deals/..%2F..%2Fauth%2Flogout%3Fall%3D1%23x/profile");
  EXPECT_EQ(deal->next_steps, std::vector<std::string>{"sign"});
  EXPECT_FALSE(run([&] { return client.memory_deal_profile(".."); }));
  EXPECT_EQ(service_.requests().size(), 1u);

  service_.script_json("GET", "/v1/memory/deals/d-1/profile", 200, {{"id", "d-1"}});
  const auto unwrapped = run([&] { return client.memory_deal_profile("d-1"); });
  ASSERT_FALSE(unwrapped);
  EXPECT_EQ(unwrapped.error().text(), "http: error decoding response body");
}

// An id never moves a request, and the user's token with it, to another route: one that holds "/" stays in its
// segment, and one that is empty or a dot segment (which servers resolve away, even percent-encoded) is refused
// with nothing sent.
TEST_F(VoroClientTest, IdsStayInTheirSegmentOrNothingIsSent) {
  service_.route("GET", "/v1/calls/*/relationships",
                 [](const ServerRequest&) { return ServerResponse::json(200, nlohmann::json::object()); });
  VoroClient client = client_with("token-1");
  ASSERT_TRUE(get(client, route("/v1/calls/{}/relationships", "a/../b")));
  EXPECT_EQ(service_.requests().back().path, "/v1/calls/a%2F..%2Fb/relationships");
  ASSERT_TRUE(get(client, route("/v1/calls/{}/relationships", "...")));

  struct Case {
    std::string path, shown;
  };
  const Case refused[] = {
      {route("/v1/calls/{}/relationships", ""), "/v1/calls//relationships"},
      {route("/v1/calls/{}/relationships", "."), "/v1/calls/./relationships"},
      {route("/v1/calls/{}/relationships", ".."), "/v1/calls/../relationships"},
      {route("/v1/team/members/{}", ""), "/v1/team/members/"},
      {"/v1/calls/%2E%2E/relationships", "/v1/calls/%2E%2E/relationships"},
  };
  for (const auto& c : refused) {
    const auto answer = run([&] { return client.delete_void(c.path, Auth::Bearer); });
    ASSERT_FALSE(answer) << c.path;
    EXPECT_EQ(answer.error().text(), "http: refused request path with an empty or dot segment: " + c.shown);
  }
  EXPECT_EQ(service_.requests().size(), 2u);
}

TEST_F(VoroClientTest, TeamsContactsAndMembersComeBackTyped) {
  service_.route("GET", "/v1/teams", [](const ServerRequest&) {
    return ServerResponse::json(200, {{"teams", {{{"id", "t-1"}, {"name", "Sales"}, {"agent_id", "a-1"},
                                                  {"role", "owner"}, {"is_active", true}}}}});
  });
  service_.route("GET", "/v1/team/members", [](const ServerRequest&) {
    return ServerResponse::json(200, {{"members", {{{"user_id", "u-1"}, {"name", "Ann"}, {"email", "ann@x.test"},
                                                    {"role", "admin"}, {"is_self", true}}}}});
  });
  VoroClient client = client_with("token-1");

  const auto teams = run([&] { return client.list_teams(); });
  ASSERT_TRUE(teams) << teams.error().text();
  ASSERT_EQ(teams->teams.size(), 1U);
  EXPECT_EQ(teams->teams[0].name, "Sales");
  EXPECT_TRUE(teams->teams[0].is_active);

  const auto members = run([&] { return client.list_team_members(); });
  ASSERT_TRUE(members) << members.error().text();
  EXPECT_EQ(members->team_name, "Voro");  // the service named no team
  EXPECT_EQ(members->members.at(0).email, "ann@x.test");

  service_.script_json("GET", "/v1/crm/contacts", 200, nlohmann::json::array({{{"first_name", "Bo"}}}));
  const auto contacts = run([&] { return client.list_contacts(); });
  ASSERT_TRUE(contacts) << contacts.error().text();
  EXPECT_EQ(contacts->at(0).first_name, "Bo");
  service_.script_json("GET", "/v1/crm/contacts", 200, {{"contacts", nlohmann::json::array()}});
  const auto object = run([&] { return client.list_contacts(); });
  ASSERT_FALSE(object);
  EXPECT_NE(object.error().as<HttpFailure>(), nullptr);

  for (const auto& request : service_.requests()) EXPECT_EQ(request.header("authorization"), "Bearer token-1");
}

TEST_F(VoroClientTest, NamedOperationsSendTheirRecordsWhole) {
  service_.route("POST", "/v1/home/calendar", [](const ServerRequest&) {
    return ServerResponse::json(200, {{"connected", true}, {"source", "google"}, {"events", nlohmann::json::array()}});
  });
  VoroClient client = client_with("token-1");
  protocol::CalendarRequest request;
  request.horizon_days = 7;
  const auto answer = run([&] { return client.home_calendar(request); });
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_TRUE(answer->connected);
  EXPECT_EQ(service_.requests().at(0).body, protocol::json::to_text(request));

  protocol::ComposioExecuteRequest execute{"c-1", "composio_gmail_send", {{"to", "a@b.c"}}};
  service_.script_json("POST", "/v1/composio/execute", 200, {{"status", "ok"}, {"message", "sent"}});
  const auto executed = run([&] { return client.composio_execute(execute); });
  ASSERT_TRUE(executed) << executed.error().text();
  EXPECT_EQ(executed->message, "sent");
  EXPECT_EQ(service_.requests().at(1).body, protocol::json::to_text(execute));
}

TEST_F(VoroClientTest, ACallersTimeLimitAbandonsTheRequest) {
  service_.route("POST", "/v1/complete", [](const ServerRequest&) { return ServerResponse{.action = net::ReplyAction::Silence}; });
  VoroClient client = client_with("token-1");
  const net::Deadline limit = runtime_.deadline_after(kCompleteTimeLimit);
  auto pending = std::async(std::launch::async, [&] {
    return run([&] { return client.complete(protocol::CompleteRequest{}, limit.token()); });
  });
  ASSERT_TRUE(service_.wait_for_requests(1));
  clock_.advance(kCompleteTimeLimit);
  runtime_.check_timers();
  const auto answer = pending.get();
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().is_timeout());
  EXPECT_FALSE(answer.error().is_connect());
}

TEST_F(VoroClientTest, SessionComesFromTheKeychainAndChangesOnlyWhenAsked) {
  store("session_jwt", "stored-1");
  auto client = VoroClient::from_keychain(runtime_, {service_.base_url()});
  ASSERT_TRUE(client);
  EXPECT_EQ(client->session().access_token(), "stored-1");

  protocol::AuthTokenResponse rotated;
  rotated.access_token = "rotated-1";
  rotated.refresh_token = "refresh-1";
  const auto handed_back = client->adopt_session(rotated);
  EXPECT_EQ(handed_back.access_token, "rotated-1");
  EXPECT_EQ(client->session().refresh_token(), "refresh-1");
  ASSERT_TRUE(get(*client, "/health"));
  EXPECT_EQ(service_.requests().at(0).header("authorization"), "Bearer rotated-1");

  keychain_->fail_account("session_jwt", platform::keychain_unavailable("locked"));
  const auto failed = client->reload_session();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "session: keychain: Couldn't access platform secure storage: locked");
  EXPECT_EQ(client->session().access_token(), "rotated-1");
  const auto not_built = VoroClient::from_keychain(runtime_, {service_.base_url()});
  ASSERT_FALSE(not_built);
  EXPECT_NE(not_built.error().as<SessionError>(), nullptr);

  keychain_->fail_account("session_jwt", std::nullopt);
  ASSERT_TRUE(client->reload_session());
  EXPECT_EQ(client->session().access_token(), "stored-1");
  EXPECT_EQ(client->session().refresh_token(), std::nullopt);
}

}  // namespace
}  // namespace voro::client
