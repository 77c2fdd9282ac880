#include "net/http_client.h"

#include <gtest/gtest.h>

#include <future>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include "net/loopback_server.h"
#include "support/fake_voro_service.h"
#include "support/temp_dir.h"
#include "support/tls_test_server.h"

namespace voro::net {
namespace {

using namespace std::chrono_literals;
using testing::FakeVoroService;

// A port on 127.0.0.1 that nothing listens on.
std::uint16_t closed_port() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

struct HttpClientTest : ::testing::Test {
  ManualClock clock;
  Runtime runtime{{.clock = &clock}};
  HttpClient http{runtime};
  FakeVoroService service;
};

TEST_F(HttpClientTest, RoundTripCarriesMethodHeadersAndJsonBody) {
  service.route("POST", "/v1/things", [](const ServerRequest& request) {
    auto reply = ServerResponse::json(201, {{"echo", nlohmann::json::parse(request.body)}});
    reply.headers.push_back({"x-voro-request-id", "req_server"});
    return reply;
  });
  HttpRequest request{.method = HttpMethod::Post, .url = service.base_url() + "/v1/things?x=1"};
  request.headers.push_back({"authorization", "Bearer token-1"});
  request.set_json_body(nlohmann::json{{"name", "Ada"}});

  const auto answer = http.send(request);
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->status, 201);
  EXPECT_EQ(nlohmann::json::parse(answer->body), (nlohmann::json{{"echo", {{"name", "Ada"}}}}));
  EXPECT_EQ(find_header(answer->headers, "X-Voro-Request-Id"), "req_server");

  const auto seen = service.requests_to("POST", "/v1/things");
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_EQ(seen[0].query, "x=1");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer token-1");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].header("expect"), std::nullopt);
  EXPECT_EQ(seen[0].body, R"({"name":"Ada"})");
}

TEST_F(HttpClientTest, EveryMethodReachesTheServerAsItself) {
  for (const auto method :
       {HttpMethod::Get, HttpMethod::Post, HttpMethod::Put, HttpMethod::Patch, HttpMethod::Delete}) {
    const std::string name(method_name(method));
    service.route(name, "/v1/m",
                  [](const ServerRequest& request) { return ServerResponse::text(200, request.method); });
    const auto answer = http.send({.method = method, .url = service.base_url() + "/v1/m"});
    ASSERT_TRUE(answer) << name;
    EXPECT_EQ(answer->body, name);
  }
  // A POST without a body still announces an empty one, and no made-up content type.
  const auto posts = service.requests_to("POST", "/v1/m");
  ASSERT_EQ(posts.size(), 1U);
  EXPECT_EQ(posts[0].header("content-length"), "0");
  EXPECT_EQ(posts[0].header("content-type"), std::nullopt);
}

TEST_F(HttpClientTest, ErrorStatusesAreAnswersNotFailures) {
  service.script_json("GET", "/v1/teams", 404, {{"error", "missing"}});
  const auto answer = http.send({.url = service.base_url() + "/v1/teams"});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 404);
}

TEST_F(HttpClientTest, MalformedRequestsFailBeforeSending) {
  for (const std::string url : {"", "not a url", "ftp://127.0.0.1/", "http://"}) {
    const auto answer = http.send({.url = url});
    ASSERT_FALSE(answer) << url;
    EXPECT_EQ(answer.error().kind, HttpErrorKind::InvalidRequest) << url;
    EXPECT_FALSE(answer.error().is_connect()) << url;
  }
  HttpRequest injected{.url = service.base_url() + "/v1/x"};
  injected.headers.push_back({"authorization", "Bearer a\r\nx-evil: 1"});
  const auto answer = http.send(injected);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, HttpErrorKind::InvalidRequest);
  EXPECT_EQ(service.requests().size(), 0U);
}

TEST_F(HttpClientTest, RefusedConnectionIsAConnectFailure) {
  const std::string base = "http://127.0.0.1:" + std::to_string(closed_port());
  const auto answer = http.send({.url = base + "/v1/x?access_token=abc"});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, HttpErrorKind::Connect);
  EXPECT_TRUE(answer.error().is_connect());
  EXPECT_FALSE(answer.error().is_timeout());
  EXPECT_EQ(answer.error().message, "error sending request for url (" + base + "/v1/x?access_token=[redacted])");
}

TEST_F(HttpClientTest, ServerClosingWithoutAnswerIsATransportFailure) {
  service.route("GET", "/v1/drop", [](const ServerRequest&) { return ServerResponse{.action = ReplyAction::Drop}; });
  const auto answer = http.send({.url = service.base_url() + "/v1/drop"});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, HttpErrorKind::Transport);
  EXPECT_FALSE(answer.error().is_connect());
}

TEST_F(HttpClientTest, DeadlineAbandonsAServerThatNeverAnswers) {
  service.route("GET", "/v1/silent",
                [](const ServerRequest&) { return ServerResponse{.action = ReplyAction::Silence}; });
  HttpRequest request{.url = service.base_url() + "/v1/silent", .timeout = 5s};
  auto pending = std::async(std::launch::async, [&] { return http.send(request); });
  ASSERT_TRUE(service.wait_for_requests(1));
  clock.advance(4s);
  runtime.check_timers();
  EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
  clock.advance(1s);
  runtime.check_timers();
  const auto answer = pending.get();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, HttpErrorKind::Timeout);
  EXPECT_TRUE(answer.error().is_timeout());
  EXPECT_FALSE(answer.error().is_connect());
}

TEST_F(HttpClientTest, StallLimitEndsARequestThatStopsMovingAndSparesOneThatAnswers) {
  service.route("GET", "/v1/silent",
                [](const ServerRequest&) { return ServerResponse{.action = ReplyAction::Silence}; });
  service.route("GET", "/v1/quick", [](const ServerRequest&) { return ServerResponse::text(200, "done"); });
  const HttpRequest quick{.url = service.base_url() + "/v1/quick", .stall_timeout = 30s};
  EXPECT_EQ(http.send(quick).value().body, "done");

  const HttpRequest stalled{.url = service.base_url() + "/v1/silent", .stall_timeout = 30s};
  auto pending = std::async(std::launch::async, [&] { return http.send(stalled); });
  ASSERT_TRUE(service.wait_for_requests(2));
  clock.advance(29s);
  runtime.check_timers();
  EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
  clock.advance(1s);
  runtime.check_timers();
  const auto answer = pending.get();
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().is_timeout());
}

TEST_F(HttpClientTest, CancellationFromAnotherThreadEndsTheRequest) {
  service.route("GET", "/v1/silent",
                [](const ServerRequest&) { return ServerResponse{.action = ReplyAction::Silence}; });
  CancelSource stop;
  auto pending = std::async(std::launch::async,
                            [&] { return http.send({.url = service.base_url() + "/v1/silent"}, stop.token()); });
  ASSERT_TRUE(service.wait_for_requests(1));
  stop.cancel();
  const auto answer = pending.get();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, HttpErrorKind::Cancelled);

  const auto already = http.send({.url = service.base_url() + "/health"}, stop.token());
  ASSERT_FALSE(already);
  EXPECT_EQ(already.error().kind, HttpErrorKind::Cancelled);
}

TEST_F(HttpClientTest, AsyncSendRunsOnTheBlockingPool) {
  const auto answer = runtime.block_on([&]() -> Task<Result<HttpResponse, HttpError>> {
    HttpRequest request{.url = service.base_url() + "/health"};
    co_return co_await http.send_async(std::move(request));
  });
  ASSERT_TRUE(answer);
  EXPECT_EQ(nlohmann::json::parse(answer->body)["status"], "ok");
}

TEST_F(HttpClientTest, SelfSignedCertificateIsRefused) {
  testing::TlsTestServer tls;
  const auto answer = http.send({.url = "https://127.0.0.1:" + std::to_string(tls.port()) + "/"});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, HttpErrorKind::Tls);
  EXPECT_TRUE(answer.error().is_connect());
  EXPECT_EQ(tls.completed_handshakes(), 0);
}

TEST_F(HttpClientTest, ProxyVariablesAreHonoured) {
  std::vector<std::string> proxied;
  std::mutex mutex;
  auto proxy = LoopbackServer::start([&](const ServerRequest& request) {
    std::lock_guard lock(mutex);
    proxied.push_back(request.target);
    return ServerResponse::text(200, "via proxy");
  });
  ASSERT_TRUE(proxy);
  testing::ScopedEnv http_proxy("http_proxy", (*proxy)->base_url());
  testing::ScopedEnv all_proxy("all_proxy", std::nullopt);
  testing::ScopedEnv no_proxy("no_proxy", std::nullopt);
  testing::ScopedEnv no_proxy_upper("NO_PROXY", std::nullopt);

  const std::string url = "http://voro-proxy-test.invalid/v1/ping";
  const auto answer = http.send({.url = url});
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->body, "via proxy");
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(proxied.size(), 1U);
    EXPECT_EQ(proxied[0], url);  // absolute form: the request went through the proxy
  }

  testing::ScopedEnv bypass("no_proxy", "voro-proxy-test.invalid");
  const auto direct = http.send({.url = url});
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().kind, HttpErrorKind::Connect);
}

}  // namespace
}  // namespace voro::net
