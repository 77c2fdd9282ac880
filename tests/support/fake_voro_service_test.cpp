#include "support/fake_voro_service.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "net/http_client.h"
#include "net/url.h"
#include "net/websocket_client.h"
#include "support/test_paths.h"

extern char** environ;

namespace voro::testing {
namespace {

TEST(PathMatchTest, StarMatchesExactlyOneSegment) {
  struct Case {
    std::string_view pattern, path;
    bool matches;
  };
  const Case cases[] = {
      {"/v1/calls/*/stream", "/v1/calls/abc/stream", true},
      {"/v1/calls/*/stream", "/v1/calls/stream", false},
      {"/v1/calls/*/stream", "/v1/calls/a/b/stream", false},
      {"/health", "/health", true},
      {"/health", "/healthz", false},
      {"/v1/teams/*", "/v1/teams/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(path_matches(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
}

struct FakeServiceTest : ::testing::Test {
  net::Runtime runtime;
  net::HttpClient http{runtime};
  FakeVoroService service;

  net::HttpResponse get(const std::string& path) {
    auto answer = http.send({.url = service.base_url() + path});
    if (!answer) throw std::runtime_error(answer.error().message);
    return std::move(answer.value());
  }
};

TEST_F(FakeServiceTest, ScriptsAnswerFirstInOrderThenRoutesThenNotFound) {
  service.route("GET", "/v1/teams/*", [](const net::ServerRequest& request) {
    return net::ServerResponse::json(200, {{"path", request.path}});
  });
  service.script_json("GET", "/v1/teams/t1", 503, {{"error", "busy"}});
  service.script_json("GET", "/v1/teams/t1", 401, {{"error", "expired"}});

  EXPECT_EQ(get("/v1/teams/t1").status, 503);
  EXPECT_EQ(get("/v1/teams/t1?x=1").status, 401);
  EXPECT_EQ(nlohmann::json::parse(get("/v1/teams/t1").body)["path"], "/v1/teams/t1");
  const auto missing = get("/v1/nowhere");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(nlohmann::json::parse(missing.body)["code"], "not_found");

  const auto recorded = service.requests_to("GET", "/v1/teams/t1");
  ASSERT_EQ(recorded.size(), 3U);
  EXPECT_EQ(recorded[1].query, "x=1");
  EXPECT_EQ(service.requests().size(), 4U);
}

TEST_F(FakeServiceTest, LaterRoutesReplaceEarlierOnes) {
  service.route("GET", "/health", [](const net::ServerRequest&) { return net::ServerResponse::text(200, "mine"); });
  EXPECT_EQ(get("/health").body, "mine");
}

TEST_F(FakeServiceTest, CallStreamAnswersItsControlMessagesAndClosesOnStop) {
  const net::WsRequest request{.url = *net::websocket_base_from_api_base(service.base_url()) +
                                      "/v1/calls/0b6c1f4e-2a3d-4e5f-8a9b-1c2d3e4f5a6b/stream",
                               .headers = {{"authorization", "Bearer token-1"}, {"x-voro-signals-enabled", "true"}}};
  const auto answers = runtime.block_on([&]() -> net::Task<std::vector<net::WsMessage>> {
    std::vector<net::WsMessage> seen;
    auto socket = co_await net::WebSocket::connect(runtime, request);
    if (!socket) co_return seen;
    for (const std::string message :
         {R"({"type":"ping"})", R"({"request_id":"r-1","source":"customer","type":"capture_unavailable"})",
          R"({"type":"stop"})"}) {
      (void)co_await socket->send_text(message);
      auto answer = co_await socket->read();
      if (!answer) break;
      seen.push_back(std::move(answer.value()));
    }
    co_return seen;
  });
  ASSERT_EQ(answers.size(), 3U);
  EXPECT_EQ(nlohmann::json::parse(answers[0].data), (nlohmann::json{{"type", "pong"}}));
  EXPECT_EQ(nlohmann::json::parse(answers[1].data),
            (nlohmann::json{{"type", "capture_integrity_ack"}, {"request_id", "r-1"}}));
  EXPECT_EQ(answers[2].kind, net::WsMessageKind::Close);
  const auto socket = service.wait_for_socket();
  EXPECT_EQ(socket->request().header("x-voro-signals-enabled"), "true");
  EXPECT_EQ(service.requests_to("GET", socket->request().path).size(), 1U);
}

TEST(DevServiceTest, StartsAnswersAndStopsOnSigterm) {
  int output[2];
  ASSERT_EQ(::pipe(output), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  std::string program = voro::testing::test_path_text(VORO_DEV_SERVICE_PATH);
  std::string port_flag = "--port";
  std::string port_value = "0";
  char* argv[] = {program.data(), port_flag.data(), port_value.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);

  FILE* lines = ::fdopen(output[0], "r");
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
  const std::string announced(line);
  const auto at = announced.find("http://");
  ASSERT_NE(at, std::string::npos) << announced;
  const std::string base_url = announced.substr(at, announced.find_first_of("\r\n", at) - at);

  net::Runtime runtime;
  net::HttpClient http(runtime);
  const auto answer = http.send({.url = base_url + "/health"});
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->status, 200);

  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::fclose(lines);
}

}  // namespace
}  // namespace voro::testing
