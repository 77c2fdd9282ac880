#include "net/loopback_server.h"

#include <gtest/gtest.h>

#include "net/http_client.h"

namespace voro::net {
namespace {

TEST(LoopbackServerTest, ServesOnAnEphemeralLoopbackPortAndStopsCleanly) {
  auto server = LoopbackServer::start([](const ServerRequest& request) {
    if (request.path != "/callback") return ServerResponse::text(404, "not found");
    return ServerResponse::html(200, "<p>" + request.query_param("code").value_or("none") + "</p>");
  });
  ASSERT_TRUE(server) << server.error();
  EXPECT_NE((*server)->port(), 0);
  EXPECT_EQ((*server)->base_url(), "http://127.0.0.1:" + std::to_string((*server)->port()));

  Runtime runtime;
  HttpClient http(runtime);
  const auto answer = http.send({.url = (*server)->base_url() + "/callback?code=a%20b&state=s"});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "<p>a b</p>");
  EXPECT_EQ(find_header(answer->headers, "content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(http.send({.url = (*server)->base_url() + "/other"})->status, 404);

  const std::string url = (*server)->base_url() + "/callback";
  (*server)->stop();
  (*server)->stop();
  const auto after = http.send({.url = url});
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().kind, HttpErrorKind::Connect);
}

TEST(LoopbackServerTest, AThrowingHandlerAnswers500) {
  auto server = LoopbackServer::start([](const ServerRequest&) -> ServerResponse { throw std::runtime_error("bad"); });
  ASSERT_TRUE(server);
  Runtime runtime;
  HttpClient http(runtime);
  EXPECT_EQ(http.send({.url = (*server)->base_url() + "/"})->status, 500);
}

TEST(LoopbackServerTest, ATakenPortIsAnError) {
  auto first = LoopbackServer::start([](const ServerRequest&) { return ServerResponse::text(200, ""); });
  ASSERT_TRUE(first);
  auto second = LoopbackServer::start([](const ServerRequest&) { return ServerResponse::text(200, ""); },
                                      {.port = (*first)->port()});
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().find("cannot listen"), std::string::npos);
}

}  // namespace
}  // namespace voro::net
